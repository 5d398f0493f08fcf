// SPDX-License-Identifier: GPL-3.0-or-later
// A small dictionary made for one test (through the tree library, as the importer makes
// it), a user-word file path beside it, and a window of the message layer that collects
// what the engine posts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dictionary/treefile.h"
#include "dictionary/wordcode.h"
#include "dictionary/words.h"
#include "platform/messages.h"
#include "testing/tempdir.h"

namespace words_test {

// Writes a dictionary file holding words (coded as the importer codes them).
inline bool MakeDictionary(const std::string& path, const std::vector<std::string>& list,
                           int32_t page_size = 512) {
  if (dictionary::TreeInit(8, page_size) != 1) return false;
  const dictionary::TreeHandle h = dictionary::TreeCreate(path, nullptr, page_size);
  bool ok = h != dictionary::TreeHandle::kNone;
  for (const auto& w : list) {
    if (!ok) break;
    std::string stem = w;
    const uint8_t code = dictionary::EncodeWord(stem);
    const int r = dictionary::TreeInsert(h, stem, code);
    ok = r == 1 || dictionary::TreeLastError().errorcode == dictionary::TreeErrorCode::kDuplicate;
  }
  if (h != dictionary::TreeHandle::kNone && dictionary::TreeClose(h) != 1) ok = false;
  if (dictionary::TreeShutdown() != 1) ok = false;
  return ok;
}

inline const std::vector<std::string>& SmallList() {
  static const std::vector<std::string> list = {
      "apple", "apples", "apply", "applied", "banana", "hello", "help", "helped", "helping",
      "hell", "yellow", "fellow", "Paris", "paris", "receive", "received", "believe", "their",
      "there", "they're", "separate", "definitely", "the", "then", "than", "that", "this",
      "word", "words", "world", "would", "spelling", "speller", "spell", "orange", "range"};
  return list;
}

// One message the engine posted.
struct Posted {
  platform::ULONG msg;
  std::string word;  // mp1's word (freed on receipt); empty for UM_MATCHDONE
  platform::MPARAM mp1;
  platform::MPARAM mp2;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dict_ = dir_.File("orthovig.dct").string();
    user_ = dir_.File("words.usr").string();
    ASSERT_TRUE(MakeDictionary(dict_, SmallList()));
  }
  void TearDown() override {
    CloseDictionary();
    if (hab_ != 0) {
      if (window_ != 0) (void)platform::WinDestroyWindow(window_);
      (void)platform::WinDestroyMsgQueue(hmq_);
      (void)platform::WinTerminate(hab_);
    }
  }

  // A window on this thread whose posted messages Drain collects.
  platform::HWND Window() {
    if (window_ != 0) return window_;
    hab_ = platform::WinInitialize(0);
    hmq_ = platform::WinCreateMsgQueue(hab_, 0);
    (void)platform::WinRegisterClass(hab_, "EngineTestWindow", &platform::WinDefWindowProc, 0, 0);
    window_ = platform::WinCreateWindow(platform::HWND_OBJECT, "EngineTestWindow", nullptr, 0, 0, 0,
                                        0, 0, 0, platform::HWND_TOP, 1, nullptr, nullptr);
    return window_;
  }
  std::vector<Posted> Drain() {
    std::vector<Posted> out;
    platform::QMSG q{};
    while (platform::WinPeekMsg(hab_, &q, 0, 0, 0, platform::PM_REMOVE)) {
      Posted p{q.msg, "", q.mp1, q.mp2};
      if (q.msg != words::UM_MATCHDONE && q.mp1 != 0) {
        char* w = platform::PVOIDFROMMP<char>(q.mp1);
        p.word = w;
        std::free(w);
      }
      out.push_back(std::move(p));
    }
    return out;
  }

  testing_support::TempDir dir_;
  std::string dict_;
  std::string user_;
  platform::HAB hab_ = 0;
  platform::HMQ hmq_ = 0;
  platform::HWND window_ = 0;
};

}  // namespace words_test
