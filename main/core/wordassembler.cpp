// SPDX-License-Identifier: GPL-3.0-or-later
// The word assembler: one key event at a time into the word state, and the tests made at
// the end of each word (see wordassembler.h).
#include "main/core/wordassembler.h"

#include <cassert>
#include <cstring>

#include "platform/keys.h"

namespace orthovig {

namespace {

// Last index where a letter may be written; a cursor past it (29) resets the word.
constexpr SHORT kLastLetterIndex = kWordBufferSize - 2;

// Words of this many letters or more do not fit and are dropped.
constexpr SHORT kTooLong = kWordBufferSize;

void AddToTrail(WordState& s, LONG delta) {
  s.TrailCount.store(s.TrailCount.load(std::memory_order_relaxed) + delta,
                     std::memory_order_relaxed);
}

// Adds 1 to TrailCount unless it is 0 (unknown distance).
void ExtendTrail(WordState& s) {
  if (s.TrailCount.load(std::memory_order_relaxed) != 0) AddToTrail(s, 1);
}

// Removes the byte at the cursor; the bytes after it move one place toward the start and
// the last byte becomes zero.
void DeleteAtCursor(WordState& s) {
  assert(s.WordCursor >= 0 && s.WordCursor < kWordBufferSize);
  const int at = s.WordCursor;
  std::memmove(s.WordBuffer + at, s.WordBuffer + at + 1, kWordBufferSize - 1 - at);
  s.WordBuffer[kWordBufferSize - 1] = 0;
}

// The end-of-word decision. Returns true when a misspelled word was reported.
bool EndOfWord(WordState& s, const SettingsRecord& settings, WordSink& sink, USHORT flags) {
  if ((flags & (platform::KC_CTRL | platform::KC_ALT)) == 0) ExtendTrail(s);

  bool reported = false;
  if (s.SkipAddresses && s.Address.SkipsWord()) {
    ClearWord(s);
    return false;
  }
  // The cursor is inside the letters here (step 2 ran for this event and no other key
  // moved it); the check keeps a state changed from outside from writing past the buffer.
  if (s.WordLength < kTooLong && s.WordCursor >= 0 && s.WordCursor < kWordBufferSize) {
    s.WordBuffer[s.WordCursor] = 0;
    const char* word = s.WordBuffer;
    if (sink.CheckForAbbreviation(word) == 0 &&
        static_cast<int>(s.WordLength) >= static_cast<int>(settings.usMinLetters) &&
        sink.CheckModule() != 0) {
      bool vulgar = false;
      if (settings.fVulgarityWarning != 0) {
        char copy[kWordBufferSize];
        std::memcpy(copy, s.WordBuffer, sizeof copy);
        vulgar = sink.CheckForVulgarity(copy) != 0;
      }
      if (!vulgar && sink.FindWord(word) == 0) {
        s.TrailCount.store(1, std::memory_order_relaxed);
        static_assert(kReportedWordSize > kWordBufferSize);
        const std::size_t length = strnlen(s.WordBuffer, kWordBufferSize);
        std::memset(s.ReportedWord, 0, kReportedWordSize);
        std::memcpy(s.ReportedWord, s.WordBuffer, length);
        sink.PostToMainWindow(UM_MISSPELLED);
        reported = true;
      }
    }
  }
  ClearWord(s);
  return reported;
}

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

void ProcessLetter(WordState& s, const SettingsRecord& settings, WordSink& sink, MPARAM mp1,
                   MPARAM mp2) {
  const ULONG p1 = platform::LONGFROMMP(mp1);
  const ULONG p2 = platform::LONGFROMMP(mp2);
  const USHORT flags = static_cast<USHORT>(p1 & 0xFFFF);
  const unsigned scanCode = (p1 >> 24) & 0xFF;
  const USHORT virtualKey = static_cast<USHORT>(p2 >> 16);

  UCHAR ch = static_cast<UCHAR>(p2 & 0xFF);
  if ((flags & platform::KC_CTRL) != 0 || virtualKey == platform::VK_TAB) ch = ' ';

  // A cursor outside the letters (moved before the start or past the end by the previous
  // event) resets the word; the buffer is cleared at the next word end.
  if (s.WordCursor < 0 || s.WordCursor > kLastLetterIndex) {
    s.WordLength = 0;
    s.WordCursor = 0;
    s.AppendMode = 1;
  }

  // The token follows every character typed; keys without one (the cursor keys) and
  // Backspace edit within it; Up and Down leave it below. A key with Alt types nothing
  // (a menu or program shortcut): it ends the token as a blank does.
  if ((flags & platform::KC_ALT) != 0) {
    s.Address.Feed(' ');
  } else if (ch != 0 && virtualKey != platform::VK_BACKSPACE) {
    s.Address.Feed(ch);
  }

  bool reported = false;
  if (IsValidChar(ch, settings) != 0) {
    s.WordBuffer[s.WordCursor] = static_cast<char>(ch);
    ++s.WordCursor;
    if (s.AppendMode == 1) {
      ++s.WordLength;
      ExtendTrail(s);
    } else {
      // Typing after moving back overwrites in the model unless Backspace deleted.
      if (settings.fDestructiveBackspace != 0) ++s.WordLength;
      s.AppendMode = 1;
    }
  } else {
    const unsigned key = virtualKey == platform::VK_BACKSPACE ? platform::SC_BACKSPACE : scanCode;
    s.AppendMode = 1;
    switch (key) {
      case platform::SC_BACKSPACE:
        --s.WordCursor;
        AddToTrail(s, -1);
        if (settings.fDestructiveBackspace != 0) --s.WordLength;
        s.AppendMode = 0;
        break;
      case platform::SC_LEFT:
        --s.WordCursor;
        AddToTrail(s, -1);
        s.AppendMode = 0;
        break;
      case platform::SC_RIGHT:
        if (s.WordCursor != 0) {
          ++s.WordCursor;
          AddToTrail(s, 1);
          s.AppendMode = s.WordLength >= s.WordCursor ? 1 : 0;
        }
        break;
      case platform::SC_KP_DELETE:
        if (s.WordCursor < 0 || s.WordCursor > kLastLetterIndex) {
          s.WordLength = 0;
          s.WordCursor = 0;
        } else if (s.WordLength > 0) {
          DeleteAtCursor(s);
          ++s.WordCursor;
          --s.WordLength;
        }
        break;
      case platform::SC_UP:
      case platform::SC_DOWN:
        s.WordCursor = 0;
        s.WordLength = 0;
        s.TrailCount.store(0, std::memory_order_relaxed);
        s.Address.Reset();
        break;
      case platform::SC_LEFT_SHIFT:
      case platform::SC_RIGHT_SHIFT:
        break;
      default:
        reported = EndOfWord(s, settings, sink, flags);
        break;
    }
  }

  if (!reported) sink.PostToMainWindow(UM_KEYPROCESSED);
}

}  // namespace orthovig
