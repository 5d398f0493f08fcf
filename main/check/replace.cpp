// SPDX-License-Identifier: GPL-3.0-or-later
// Word replacement by keystroke playback: the keyboard table and the playback queue.
#include "main/check/replace.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "platform/keys.h"

namespace orthovig {

namespace {

// The keystroke templates (window, message, mp1, mp2, time, pointer x and y, reserved).
// Only the character records' scan code and character, and every record's time, are
// changed when a queue is built.
const QMSG kTemplates[] = {
    {0x00E00136, vighook::WM_VIOCHAR, 0x1E010004, 0x00001E61, 0, {0x00000020, static_cast<LONG>(0x80000082u)}, 0},
    {0x0003FA08, vighook::WM_VIOCHAR, 0x1E010144, 0x00401E61, 0, {0x12BFD280, static_cast<LONG>(0xDD2F06C9u)},
     0x0007EEDE},
    {0, vighook::WM_VIOCHAR, 0x3601100C, 0x00070000, 0, {0x0003F9D4, 0x0003F8C0}, 0x17600825},
    {0, vighook::WM_VIOCHAR, 0x36011044, 0x00470000, 0, {0x0003F9D4, 0x0003F8C0}, 0x17600825},
    {0, vighook::WM_VIOCHAR, 0x0E011004, 0x00000E08, 0, {0x0003F9D4, 0x0003F8C0}, 0x17600825},
    {0x0003FA08, vighook::WM_VIOCHAR, 0x0E011144, 0x00400E08, 0, {0x12BFD280, static_cast<LONG>(0xDD2F06C9u)},
     0x0007EEDE},
};

constexpr int kFirstScan = 1;
constexpr int kLastScan = 99;
constexpr UCHAR kScanCtrl = 29;
constexpr UCHAR kScanLeftShift = 42;

constexpr const char* kTooLongText = "Word not replaced: too many keystrokes to play";

// The beep that goes with a refusal while the user types.
constexpr ULONG kRefusalBeepHz = 880;
constexpr ULONG kRefusalBeepMs = 150;

bool IsAsciiPunct(UCHAR ch) {
  return (ch >= 0x21 && ch <= 0x2F) || (ch >= 0x3A && ch <= 0x40) || (ch >= 0x5B && ch <= 0x60) ||
         (ch >= 0x7B && ch <= 0x7E);
}

// A word character of the assembler with the apostrophe counted in.
bool IsWordChar(UCHAR ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= 0x80 && ch <= 0xA7) ||
         ch == 0xE1 || ch == '\'';
}

bool Add(KeyboardTable& t, UCHAR ch, UCHAR scan, ULONG shift) {
  if (t.last + 1 >= kKeyboardTableSize) return false;
  t.entries[++t.last] = KeyboardEntry{ch, scan, shift};
  return true;
}

bool AddExtra(KeyboardTable& t, UCHAR ch, UCHAR scan) {
  if (t.extraLast + 1 >= kKeyboardExtraSize) return false;
  t.extra[++t.extraLast] = KeyboardEntry{ch, scan, 0};
  return true;
}

QMSG CharRecord(KeyTemplate which, UCHAR ch, USHORT scan) {
  QMSG q = kTemplates[which];
  q.mp1 = (q.mp1 & 0xFFFF) | (ULONG{1} << 16) | (ULONG{static_cast<UCHAR>(scan)} << 24);
  q.mp2 = (q.mp2 & 0xFFFF0000u) | ch | (ULONG{static_cast<UCHAR>(scan)} << 8);
  q.time = 0;
  return q;
}

}  // namespace

const char* KeyboardTableErrorText(int result) {
  switch (result) {
    case kKeyboardNotOpened:
      return "Unable to open keyboard";
    case kKeyboardNoCodePage:
      return "DosDevIOCTL error getting codepage";
    case kKeyboardNoTranslation:
      return "DosDevIOCTL error getting scancode";
    default:
      return "";
  }
}

const QMSG& KeystrokeTemplate(KeyTemplate which) { return kTemplates[which]; }

int BuildKeyboardTableFrom(Checker& checker, KeyCharFn keyChar, CanTypeFn canType) {
  KeyboardTable& t = checker.keyboardTable;
  t = KeyboardTable{};
  const USHORT cp = checker.setup.codePage;
  char line[40];
  std::snprintf(line, sizeof line, "codepage is %d \n", cp);
  Trace(checker, line);
  if (!platform::IsSupportedCodePage(cp)) return kKeyboardNoCodePage;
  char32_t probe = 0;
  if (!keyChar(0x1E, 0, &probe)) return kKeyboardNotOpened;  // nobody answers
  for (int scan = kFirstScan; scan <= kLastScan; ++scan) {
    if (scan == kScanCtrl || scan == kScanLeftShift) continue;
    for (int level = 0; level <= 1; ++level) {
      char32_t u = 0;
      if (!keyChar(static_cast<UCHAR>(scan), level, &u)) return kKeyboardNoTranslation;
      UCHAR ch = 0;
      if (u == 0 || !platform::UnicodeToCpExact(cp, u, &ch)) continue;  // types nothing here
      if (level == 0) {
        const bool wanted = IsWordChar(ch) || (ch >= '0' && ch <= '9') || IsAsciiPunct(ch) ||
                            ch == ' ' || ch == '\t';
        if (wanted) Add(t, ch, static_cast<UCHAR>(scan), 0);
      } else {
        const bool wanted = IsAsciiPunct(ch) || (IsWordChar(ch) && !(ch >= 'A' && ch <= 'Z'));
        if (wanted) Add(t, ch, static_cast<UCHAR>(scan), kShiftFlag);
      }
    }
  }
  // Characters reached with AltGr (the playback chooses the level itself).
  for (int scan = kFirstScan; scan <= kLastScan; ++scan) {
    if (scan == kScanCtrl || scan == kScanLeftShift) continue;
    for (int level = 2; level <= 3; ++level) {
      char32_t u = 0;
      UCHAR ch = 0;
      if (!keyChar(static_cast<UCHAR>(scan), level, &u) || u < 0x20 ||
          !platform::UnicodeToCp(cp, u, &ch) || FindKey(t, ch))
        continue;
      AddExtra(t, ch, static_cast<UCHAR>(scan));
    }
  }
  // Characters no key has, typed through a spare key code.
  if (canType) {
    for (int ch = 0x20; ch <= 0xFF; ++ch) {
      const char32_t u = platform::CpToUnicode(cp, static_cast<UCHAR>(ch));
      if (ch == 0x7F || FindKey(t, static_cast<UCHAR>(ch)) || !canType(u)) continue;
      AddExtra(t, static_cast<UCHAR>(ch), 0);
    }
  }
  return kKeyboardOk;
}

int BuildKeyboardTable(Checker& checker) {
  vighook::SetHookCodePage(checker.setup.codePage);
  char32_t probe = 0;
  if (!vighook::QueryDesktopKeyChar(0x1E, 0, &probe)) {
    // The backend starts with the hooks; the input hook goes again at once (the object
    // window does not exist yet, nothing would be forwarded anyway). No main window is
    // named: no hook of this brief load posts to it, and the table may be built before the
    // window exists (see startahead.h).
    if (LoadHookProc(checker.setup.habMain, 0, 0, 0))
      UnLoadHookProc(checker.setup.habMain, 0, 0);
  }
  const ULONG serial = vighook::QueryDesktopKeymapSerial();
  const int result = BuildKeyboardTableFrom(
      checker,
      [](UCHAR scan, int level, char32_t* u) -> bool {
        return vighook::QueryDesktopKeyChar(scan, level, u) != 0;
      },
      [](char32_t u) -> bool { return vighook::QueryDesktopCanType(u) != 0; });
  checker.keyboardTable.serial = serial;
  return result;
}

const KeyboardEntry* FindKey(const KeyboardTable& table, UCHAR ch) {
  const UCHAR look = (ch >= 'A' && ch <= 'Z') ? static_cast<UCHAR>(ch - 'A' + 'a') : ch;
  for (int i = 0; i <= table.last && i < kKeyboardTableSize; ++i)
    if (table.entries[i].character == look) return &table.entries[i];
  for (int i = 0; i <= table.extraLast && i < kKeyboardExtraSize; ++i)
    if (table.extra[i].character == ch) return &table.extra[i];
  return nullptr;
}

PlayResult BuildPlayback(const KeyboardTable& table, LONG deleteCount, const char* newWord,
                         bool fastBackspace, PlaybackQueue& queue, UCHAR* missing) {
  queue = PlaybackQueue{};
  queue.count = 1;  // record 0 stays all zero
  if (deleteCount <= 0) return PlayResult::kPositionUnknown;
  const ULONG room = vighook::kPlaybackQueueSize;
  auto append = [&](const QMSG& q) { queue.records[queue.count++] = q; };
  for (LONG k = 0; k < deleteCount; ++k) {
    if (queue.count + 2 > room) {
      queue = PlaybackQueue{};
      return PlayResult::kTooLong;
    }
    QMSG down = kTemplates[kBackspaceDown];
    QMSG up = kTemplates[kBackspaceUp];
    down.time = fastBackspace ? 0 : static_cast<ULONG>(k + 1);
    up.time = fastBackspace ? 0 : static_cast<ULONG>(k + 2);
    append(down);
    append(up);
  }
  for (const char* p = newWord ? newWord : ""; *p; ++p) {
    const UCHAR ch = static_cast<UCHAR>(*p);
    const KeyboardEntry* key = FindKey(table, ch);
    if (!key) {
      if (missing) *missing = ch;
      queue = PlaybackQueue{};
      return PlayResult::kKeyMissing;
    }
    const bool shift = (ch >= 'A' && ch <= 'Z') || key->shift == kShiftFlag;
    if (queue.count + (shift ? 4u : 2u) > room) {
      queue = PlaybackQueue{};
      return PlayResult::kTooLong;
    }
    if (shift) {
      QMSG q = kTemplates[kShiftDown];
      q.time = 0;
      append(q);
    }
    append(CharRecord(kCharDown, ch, key->scanCode));
    append(CharRecord(kCharUp, ch, key->scanCode));
    if (shift) {
      QMSG q = kTemplates[kShiftUp];
      q.time = 0;
      append(q);
    }
  }
  return PlayResult::kPlayed;
}

std::string KeyMissingText(UCHAR missing) {
  std::string text(1, static_cast<char>(missing));
  text += " was not found on your keyboard";
  return text;
}

PlayResult PlayWord(Checker& checker, const char* newWord, ReplaceFor caller) {
  Checker& c = checker;
  const HWND target = ::QueryHwndSpell();
  c.TargetWindow.store(target);
  if (!target || target == c.setup.hwndMain) return PlayResult::kNoTarget;
  vighook::DesktopWindowInfo info;
  if (vighook::QueryDesktopWindow(target, &info) && info.pid == static_cast<ULONG>(getpid()))
    return PlayResult::kNoTarget;  // one of our own windows
  // The layout may have changed since the table was made (another group, a new keymap).
  if (c.keyboardTable.serial != 0 && vighook::QueryDesktopKeymapSerial() != c.keyboardTable.serial)
    (void)BuildKeyboardTable(c);

  // Nothing is played: the status line says why, and while the user types (an
  // abbreviation) a beep says that something was not done.
  auto refuse = [&](const char* text, PlayResult result) {
    SetStatusText(c, text);
    if (caller == ReplaceFor::kAbbreviation && c.setup.beep) c.setup.beep(kRefusalBeepHz, kRefusalBeepMs);
    return result;
  };

  char word[kReportedWordSize + 1] = {};
  std::memcpy(word, c.word.ReportedWord, kReportedWordSize);
  const ReplacementPlan plan = PlanReplacement(ReadTrail(c.word), word, newWord);
  switch (plan.verdict) {
    case PlanVerdict::kSafe:
      break;
    case PlanVerdict::kPositionUnknown:
    case PlanVerdict::kOtherWord:
      return refuse(PlanRefusalText(plan.verdict), PlayResult::kPositionUnknown);
    default:
      return refuse(PlanRefusalText(plan.verdict), PlayResult::kTrailRefused);
  }
  // What was typed after the word is typed again: every byte of it needs a key.
  const std::size_t newLength = std::strlen(newWord ? newWord : "");
  for (std::size_t i = newLength; i < plan.text.size(); ++i) {
    if (!FindKey(c.keyboardTable, static_cast<UCHAR>(plan.text[i])))
      return refuse(PlanRefusalText(PlanVerdict::kNotTypeable), PlayResult::kTrailRefused);
  }

  UCHAR missing = 0;
  const PlayResult built =
      BuildPlayback(c.keyboardTable, plan.deleteCount, plan.text.c_str(),
                    c.setup.settings->Record.fFastBackspace != 0, c.playbackQueue, &missing);
  if (built == PlayResult::kKeyMissing) {
    const std::string text = KeyMissingText(missing);
    std::string line = "word is ";
    line += newWord;
    line += " \n";
    Trace(c, line.c_str());
    if (caller == ReplaceFor::kAbbreviation) return refuse(text.c_str(), built);
    if (c.setup.showMessageBox) {
      c.setup.showMessageBox("Error in Replace", text.c_str());
    } else {
      std::fprintf(stderr, "Error in Replace: %s\n", text.c_str());
    }
    return built;
  }
  if (built == PlayResult::kTooLong) return refuse(kTooLongText, built);

  if (c.setup.lowerMainWindow) c.setup.lowerMainWindow();
  if (vighook::QueryDesktopFocus() != target) (void)vighook::SetDesktopFocus(target);
  // Once typed, the word and its trail are gone: the place of the next report is learnt anew.
  ForgetTrail(c.word);
  if (!platform::WinPostMsg(c.hwndObject.load(), UM_PLAYBACK, c.playbackQueue.count, 0))
    return PlayResult::kNotPosted;
  return PlayResult::kPlayed;
}

}  // namespace orthovig
