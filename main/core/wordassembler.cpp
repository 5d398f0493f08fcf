// SPDX-License-Identifier: GPL-3.0-or-later
// The word assembler: one key event at a time into the word state, and the tests made at
// the end of each word (see wordassembler.h).
#include "main/core/wordassembler.h"

#include <cassert>
#include <cstring>

#include "platform/keys.h"

namespace orthovig {

namespace {

using platform::KC_ALT;
using platform::KC_CTRL;

// Last index where a letter may be written; a cursor past it (29) resets the word.
constexpr SHORT kLastLetterIndex = kWordBufferSize - 2;

// Words of this many letters or more do not fit and are dropped.
constexpr SHORT kTooLong = kWordBufferSize;

constexpr const char* kOtherWordText =
    "Word not replaced: only the last word reported can be replaced in its window";
constexpr const char* kLineEndText =
    "Word not replaced: a line end or tab was typed after it (Copy the match instead)";
constexpr const char* kNotTypeableText =
    "Word not replaced: what was typed after it cannot be typed again (Copy the match instead)";
constexpr const char* kTooMuchText =
    "Word not replaced: too much was typed after it (Copy the match instead)";

// What one key did to the text after the caret's word, as the trail sees it.
struct TrailEffect {
  enum Kind { kNothing, kType, kErase, kLineEnd, kNotTypeable, kLose } kind = kNothing;
  char ch = 0;  // kType: the byte typed
};

// Applies effect to the trail (caller holds the lock).
void ApplyToTrail(Trail& t, const TrailEffect& effect) {
  if (t.state == TrailState::kUnknown) return;
  switch (effect.kind) {
    case TrailEffect::kNothing:
      return;
    case TrailEffect::kType:
      if (t.state != TrailState::kKnown) return;  // already refused; stays so
      if (t.length >= kTrailSize) {
        t.state = TrailState::kTooLong;
        return;
      }
      t.text[t.length++] = effect.ch;
      return;
    case TrailEffect::kErase:
      // Backspace takes back the last byte typed; before the first one it eats into the
      // word itself. A refused trail stays refused: what made it so is still there, unless
      // it was the last byte, which nobody can tell apart here.
      if (t.state == TrailState::kKnown && t.length > 0) {
        t.text[--t.length] = 0;
      } else {
        t = Trail{};
      }
      return;
    case TrailEffect::kLineEnd:
      if (t.state == TrailState::kKnown) t.state = TrailState::kLineEnd;
      return;
    case TrailEffect::kNotTypeable:
      if (t.state == TrailState::kKnown) t.state = TrailState::kNotTypeable;
      return;
    case TrailEffect::kLose:
      t = Trail{};
      return;
  }
}

void ChangeTrail(WordState& s, const TrailEffect& effect) {
  std::lock_guard lock(s.trailLock);
  ApplyToTrail(s.trail, effect);
}

// What a separator or letter key typed, for the trail.
TrailEffect TypedBy(UCHAR ch, USHORT virtualKey, unsigned scanCode) {
  switch (virtualKey) {
    case platform::VK_TAB:
    case platform::VK_BACKTAB:
    case platform::VK_NEWLINE:
    case platform::VK_ENTER:
      return {TrailEffect::kLineEnd};
    default:
      break;
  }
  if (ch >= 0x20 && ch != 0x7F) return {TrailEffect::kType, static_cast<char>(ch)};
  // A key of the main block that typed a character the code page lacks.
  if (ch == 0 && virtualKey == 0 && scanCode != 0) return {TrailEffect::kNotTypeable};
  return {};
}

// Removes the byte at the cursor; the bytes after it move one place toward the start and
// the last byte becomes zero.
void DeleteAtCursor(WordState& s) {
  assert(s.WordCursor >= 0 && s.WordCursor < kWordBufferSize);
  const int at = s.WordCursor;
  std::memmove(s.WordBuffer + at, s.WordBuffer + at + 1, kWordBufferSize - 1 - at);
  s.WordBuffer[kWordBufferSize - 1] = 0;
}

// The end-of-word decision. typed is what the key that ended the word did to the text.
// Returns true when a misspelled word was reported.
bool EndOfWord(WordState& s, const SettingsRecord& settings, WordSink& sink,
               const TrailEffect& typed) {
  bool reported = false;
  // A word of an address, a path or a run with digits is dropped before any test
  // (abbreviations too); what the key typed goes on in the trail as after any other word.
  if (s.SkipAddresses && s.Address.SkipsWord()) {
    ChangeTrail(s, typed);
    ClearWord(s);
    return false;
  }
  // The cursor is inside the letters here (step 2 ran for this event and no other key
  // moved it); the check keeps a state changed from outside from writing past the buffer.
  if (s.WordLength < kTooLong && s.WordCursor >= 0 && s.WordCursor < kWordBufferSize) {
    s.WordBuffer[s.WordCursor] = 0;
    const char* word = s.WordBuffer;
    // The trail this word would start: what the ending key typed. It is in place for an
    // abbreviation's expansion, which types it again after the expansion.
    Trail separator;
    separator.state = TrailState::kKnown;
    ApplyToTrail(separator, typed);
    Trail before;
    {
      std::lock_guard lock(s.trailLock);
      before = s.trail;
    }
    StartTrail(s, word, separator);
    if (sink.CheckForAbbreviation(word) != 0) {
      ClearWord(s);
      return false;
    }
    if (static_cast<int>(s.WordLength) >= static_cast<int>(settings.usMinLetters) &&
        sink.CheckModule() != 0) {
      bool vulgar = false;
      if (settings.fVulgarityWarning != 0) {
        char copy[kWordBufferSize];
        std::memcpy(copy, s.WordBuffer, sizeof copy);
        vulgar = sink.CheckForVulgarity(copy) != 0;
      }
      if (!vulgar && sink.FindWord(word) == 0) {
        static_assert(kReportedWordSize > kWordBufferSize);
        const std::size_t length = strnlen(s.WordBuffer, kWordBufferSize);
        std::memset(s.ReportedWord, 0, kReportedWordSize);
        std::memcpy(s.ReportedWord, s.WordBuffer, length);
        sink.PostToMainWindow(UM_MISSPELLED);
        reported = true;
      }
    }
    if (!reported) {
      // Not reported: the earlier trail goes on, with this key in it.
      std::lock_guard lock(s.trailLock);
      s.trail = before;
      ApplyToTrail(s.trail, typed);
    }
  } else {
    ChangeTrail(s, typed);
  }
  ClearWord(s);
  return reported;
}

bool IsFunctionKey(USHORT vk) { return vk >= platform::VK_F1 && vk <= platform::VK_F24; }

}  // namespace

int IsValidChar(UCHAR ch, const SettingsRecord& settings) {
  if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) return 1;
  if (ch >= 0x80 && ch <= 0xA7) return 1;
  if (ch == 0xE1) return 1;
  if (ch == '\'' && settings.fApostrophe == 1) return 1;
  return 0;
}

void ClearWord(WordState& s) {
  s.WordCursor = 0;
  s.WordLength = 0;
  std::memset(s.WordBuffer, 0, sizeof s.WordBuffer);
}

KeyKind ClassifyKey(MPARAM mp1, MPARAM mp2, const SettingsRecord& settings, WordSink& sink) {
  using namespace platform;
  const ULONG p1 = LONGFROMMP(mp1);
  const ULONG p2 = LONGFROMMP(mp2);
  const USHORT flags = static_cast<USHORT>(p1 & 0xFFFF);
  const unsigned scan = (p1 >> 24) & 0xFF;
  const USHORT vk = static_cast<USHORT>(p2 >> 16);
  const UCHAR ch = static_cast<UCHAR>(p2 & 0xFF);
  const bool command = (flags & (KC_CTRL | KC_ALT)) != 0;

  // Keys that only change what other keys type, or type nothing at all.
  switch (vk) {
    case VK_SHIFT:
    case VK_ALTGRAF:
      return KeyKind::kShiftKey;
    case VK_CAPSLOCK:
    case VK_NUMLOCK:
    case VK_SCRLLOCK:
    case VK_ESC:
    case VK_INSERT:
    case VK_PAUSE:
    case VK_BREAK:
    case VK_PRINTSCRN:
    case VK_SYSRQ:
      // Shift+Insert pastes and Ctrl+Insert copies in many programs: a chord.
      if (vk == VK_INSERT && (flags & (KC_SHIFT | KC_CTRL | KC_ALT)) != 0) return KeyKind::kChord;
      return KeyKind::kTypesNothing;
    case VK_CTRL:
    case VK_ALT:
      return KeyKind::kSeparator;  // alone they end the word, typing nothing
    default:
      break;
  }
  if (IsFunctionKey(vk)) return KeyKind::kTypesNothing;
  if (scan == SC_LEFT_SHIFT || scan == SC_RIGHT_SHIFT) return KeyKind::kShiftKey;
  if (ch == 0 && vk == 0) {
    // No character and no virtual key: the right Alt key as a level shift (Level 5 shift),
    // or a key outside the main block (Super, Menu, the multimedia keys).
    if (scan == SC_RIGHT_ALT) return KeyKind::kShiftKey;
    if (scan == 0) return KeyKind::kTypesNothing;
  }

  // Keys that move the caret or delete by words.
  switch (vk) {
    case VK_UP:
    case VK_DOWN:
      return KeyKind::kForget;
    case VK_HOME:
    case VK_END:
    case VK_PAGEUP:
    case VK_PAGEDOWN:
      return KeyKind::kMoveAway;
    case VK_LEFT:
      return command ? KeyKind::kForget : KeyKind::kLeft;
    case VK_RIGHT:
      return command ? KeyKind::kForget : KeyKind::kRight;
    case VK_BACKSPACE:
      return command ? KeyKind::kForget : KeyKind::kBackspace;
    case VK_DELETE:
      if (command) return KeyKind::kForget;
      return scan == SC_KP_DELETE ? KeyKind::kKeypadDelete : KeyKind::kSeparator;
    case VK_TAB:
      // Alt+Tab switches windows; the text stays as it was.
      if ((flags & KC_ALT) != 0 && (flags & KC_CTRL) == 0) return KeyKind::kTypesNothing;
      break;
    default:
      break;
  }
  if (command) return sink.IsHotKeyChord(mp1) != 0 ? KeyKind::kSeparator : KeyKind::kChord;
  if (vk == 0 && IsValidChar(ch, settings) != 0) return KeyKind::kLetter;
  // The keypad's Delete without Num Lock (a scan code and no character).
  if (scan == SC_KP_DELETE && ch == 0) return KeyKind::kKeypadDelete;
  return KeyKind::kSeparator;
}

Trail ReadTrail(const WordState& s) {
  std::lock_guard lock(s.trailLock);
  return s.trail;
}

void ForgetTrail(WordState& s) {
  std::lock_guard lock(s.trailLock);
  s.trail = Trail{};
}

void StartTrail(WordState& s, const char* word, const Trail& separator) {
  std::lock_guard lock(s.trailLock);
  s.trail = separator;
  std::memset(s.trail.word, 0, sizeof s.trail.word);
  std::memcpy(s.trail.word, word, strnlen(word, kReportedWordSize - 1));
}

ReplacementPlan PlanReplacement(const Trail& trail, const char* word, const char* newWord) {
  ReplacementPlan plan;
  if (trail.state != TrailState::kKnown) {
    plan.verdict = trail.state == TrailState::kLineEnd       ? PlanVerdict::kLineEnd
                   : trail.state == TrailState::kNotTypeable ? PlanVerdict::kNotTypeable
                   : trail.state == TrailState::kTooLong     ? PlanVerdict::kTooLong
                                                             : PlanVerdict::kPositionUnknown;
    return plan;
  }
  const std::size_t wordLength = strnlen(word ? word : "", kReportedWordSize);
  if (wordLength == 0 || wordLength >= kReportedWordSize ||
      std::strncmp(word, trail.word, kReportedWordSize) != 0) {
    plan.verdict = PlanVerdict::kOtherWord;
    return plan;
  }
  plan.verdict = PlanVerdict::kSafe;
  plan.deleteCount = static_cast<int>(wordLength) + trail.length;
  plan.text = newWord ? newWord : "";
  plan.text.append(trail.text, static_cast<std::size_t>(trail.length));
  return plan;
}

const char* PlanRefusalText(PlanVerdict verdict) {
  switch (verdict) {
    case PlanVerdict::kSafe: return "";
    case PlanVerdict::kPositionUnknown: return kPositionUnknownText;
    case PlanVerdict::kOtherWord: return kOtherWordText;
    case PlanVerdict::kLineEnd: return kLineEndText;
    case PlanVerdict::kNotTypeable: return kNotTypeableText;
    case PlanVerdict::kTooLong: return kTooMuchText;
  }
  return kPositionUnknownText;
}

void ProcessLetter(WordState& s, const SettingsRecord& settings, WordSink& sink, MPARAM mp1,
                   MPARAM mp2) {
  const ULONG p1 = platform::LONGFROMMP(mp1);
  const ULONG p2 = platform::LONGFROMMP(mp2);
  const USHORT flags = static_cast<USHORT>(p1 & 0xFFFF);
  const unsigned scanCode = (p1 >> 24) & 0xFF;
  const USHORT virtualKey = static_cast<USHORT>(p2 >> 16);
  const UCHAR ch = static_cast<UCHAR>(p2 & 0xFF);
  const KeyKind kind = ClassifyKey(mp1, mp2, settings, sink);

  // Keys that change neither the word nor the trail.
  if (kind == KeyKind::kShiftKey || kind == KeyKind::kTypesNothing) {
    sink.PostToMainWindow(UM_KEYPROCESSED);
    return;
  }

  // The token follows every character typed; keys without one (the cursor keys) and
  // Backspace edit within it; Up and Down leave it below. A key with Alt types nothing
  // (a menu or program shortcut): it ends the token as a blank does.
  if ((flags & KC_ALT) != 0) {
    s.Address.Feed(' ');
  } else if (ch != 0 && virtualKey != platform::VK_BACKSPACE) {
    s.Address.Feed(ch);
  }

  // A cursor outside the letters (moved before the start or past the end by the previous
  // event) resets the word; the buffer is cleared at the next word end.
  if (s.WordCursor < 0 || s.WordCursor > kLastLetterIndex) {
    s.WordLength = 0;
    s.WordCursor = 0;
    s.AppendMode = 1;
  }

  bool reported = false;
  if (kind == KeyKind::kLetter) {
    s.WordBuffer[s.WordCursor] = static_cast<char>(ch);
    ++s.WordCursor;
    if (s.AppendMode == 1) {
      ++s.WordLength;
    } else {
      // Typing after moving back overwrites in the model unless Backspace deleted.
      if (settings.fDestructiveBackspace != 0) ++s.WordLength;
      s.AppendMode = 1;
    }
    ChangeTrail(s, {TrailEffect::kType, static_cast<char>(ch)});
  } else {
    s.AppendMode = 1;
    switch (kind) {
      case KeyKind::kBackspace:
        --s.WordCursor;
        if (settings.fDestructiveBackspace != 0) --s.WordLength;
        s.AppendMode = 0;
        ChangeTrail(s, {TrailEffect::kErase});
        break;
      case KeyKind::kLeft:
        --s.WordCursor;
        s.AppendMode = 0;
        ChangeTrail(s, {TrailEffect::kLose});
        break;
      case KeyKind::kRight:
        if (s.WordCursor != 0) {
          ++s.WordCursor;
          s.AppendMode = s.WordLength >= s.WordCursor ? 1 : 0;
        }
        ChangeTrail(s, {TrailEffect::kLose});
        break;
      case KeyKind::kKeypadDelete:
        // Deletes after the caret: the trail, before it, stays.
        if (s.WordCursor < 0 || s.WordCursor > kLastLetterIndex) {
          s.WordLength = 0;
          s.WordCursor = 0;
        } else if (s.WordLength > 0) {
          DeleteAtCursor(s);
          ++s.WordCursor;
          --s.WordLength;
        }
        break;
      case KeyKind::kForget:
        s.WordCursor = 0;
        s.WordLength = 0;
        ChangeTrail(s, {TrailEffect::kLose});
        s.Address.Reset();
        break;
      case KeyKind::kChord:
      case KeyKind::kMoveAway:
        reported = EndOfWord(s, settings, sink, {});
        ChangeTrail(s, {TrailEffect::kLose});
        break;
      default:
        reported = EndOfWord(s, settings, sink,
                             (flags & (KC_CTRL | KC_ALT)) != 0
                                 ? TrailEffect{}
                                 : TypedBy(ch, virtualKey, scanCode));
        break;
    }
  }

  if (!reported) sink.PostToMainWindow(UM_KEYPROCESSED);
}

}  // namespace orthovig
