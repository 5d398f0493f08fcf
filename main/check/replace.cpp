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

int BuildKeyboardTableFrom(Checker& checker, KeyCharFn keyChar) {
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
  return BuildKeyboardTableFrom(checker, [](UCHAR scan, int level, char32_t* u) -> bool {
    return vighook::QueryDesktopKeyChar(scan, level, u) != 0;
  });
}

const KeyboardEntry* FindKey(const KeyboardTable& table, UCHAR ch) {
  const UCHAR look = (ch >= 'A' && ch <= 'Z') ? static_cast<UCHAR>(ch - 'A' + 'a') : ch;
  for (int i = 0; i <= table.last && i < kKeyboardTableSize; ++i)
    if (table.entries[i].character == look) return &table.entries[i];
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

PlayResult PlayWord(Checker& checker, const char* newWord) {
  Checker& c = checker;
  const HWND target = ::QueryHwndSpell();
  c.TargetWindow.store(target);
  if (!target || target == c.setup.hwndMain) return PlayResult::kNoTarget;
  vighook::DesktopWindowInfo info;
  if (vighook::QueryDesktopWindow(target, &info) && info.pid == static_cast<ULONG>(getpid()))
    return PlayResult::kNoTarget;  // one of our own windows

  // Backspaces can only delete the right text while the distance to the word is known.
  const LONG trail = c.word.TrailCount.load();
  if (trail <= 0) {
    SetStatusText(c, kPositionUnknownText);
    return PlayResult::kPositionUnknown;
  }

  if (c.setup.lowerMainWindow) c.setup.lowerMainWindow();
  if (vighook::QueryDesktopFocus() != target) (void)vighook::SetDesktopFocus(target);

  const LONG deleteCount =
      trail + static_cast<LONG>(strnlen(c.word.ReportedWord, kReportedWordSize));
  UCHAR missing = 0;
  const PlayResult built =
      BuildPlayback(c.keyboardTable, deleteCount, newWord,
                    c.setup.settings->Record.fFastBackspace != 0, c.playbackQueue, &missing);
  if (built == PlayResult::kKeyMissing) {
    std::string text(1, static_cast<char>(missing));
    text += " was not found on your keyboard";
    if (c.setup.showMessageBox) {
      c.setup.showMessageBox("Error in Replace", text.c_str());
    } else {
      std::fprintf(stderr, "Error in Replace: %s\n", text.c_str());
    }
    std::string line = "word is ";
    line += newWord;
    line += " \n";
    Trace(c, line.c_str());
    return built;
  }
  if (built == PlayResult::kTooLong) {
    SetStatusText(c, kTooLongText);
    return built;
  }
  c.word.TrailCount.store(0);
  if (!platform::WinPostMsg(c.hwndObject.load(), UM_PLAYBACK, c.playbackQueue.count, 0))
    return PlayResult::kNotPosted;
  return PlayResult::kPlayed;
}

}  // namespace orthovig
