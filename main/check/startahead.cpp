// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up work done ahead of the main window (startahead.h).
#include "main/check/startahead.h"

#include <cstring>

#include "main/check/replace.h"
#include "main/core/startuptrace.h"

namespace orthovig {

namespace {

bool Opened(USHORT code) {
  return code != kDictOpenFailed1 && code != kDictOpenFailed2 && code != kDictOpenFailed98;
}

}  // namespace

StartAhead::StartAhead(Checker& checker, DictionaryEngine& engine)
    : checker_(checker), engine_(engine) {}

StartAhead::~StartAhead() {
  {
    std::lock_guard lock(dictionary_mu_);
    DropUntakenDictionary();
  }
  std::lock_guard lock(keyboard_mu_);
  if (keyboard_thread_.joinable()) keyboard_thread_.join();
  if (keyboard_result_ != kKeyboardNotStarted && !keyboard_taken_) {
    UnLoadHookProc(checker_.setup.habMain, 1, 0);
  }
}

void StartAhead::Begin() {
  const CheckerSetup& setup = checker_.setup;
  {
    std::lock_guard lock(dictionary_mu_);
    if (!dictionary_begun_ && !dictionary_taken_ &&
        FindWordsPaths(dictionary_path_, user_words_path_) == 0) {
      dictionary_begun_ = true;
      dictionary_thread_ = std::thread([this, &setup] {
        if (setup.threadStart) setup.threadStart();
        dictionary_code_ = engine_.InitDictionary(dictionary_path_, user_words_path_, 0);
        StartupMark("dictionary-open");
        if (setup.threadEnd) setup.threadEnd();
      });
    }
  }
  std::lock_guard lock(keyboard_mu_);
  if (keyboard_thread_.joinable() || keyboard_result_ != kKeyboardNotStarted) return;
  keyboard_thread_ = std::thread([this, &setup] {
    if (setup.threadStart) setup.threadStart();
    keyboard_result_ = BuildKeyboardTable(checker_);
    StartupMark("keyboard-table");
    if (setup.threadEnd) setup.threadEnd();
  });
}

DictionaryEngine& StartAhead::Engine() { return ahead_engine_; }

int StartAhead::KeyboardTable() {
  std::lock_guard lock(keyboard_mu_);
  if (keyboard_thread_.joinable()) keyboard_thread_.join();
  if (keyboard_result_ == kKeyboardNotStarted) keyboard_result_ = BuildKeyboardTable(checker_);
  keyboard_taken_ = true;
  return keyboard_result_;
}

void StartAhead::Wait() {
  {
    std::lock_guard lock(dictionary_mu_);
    if (dictionary_thread_.joinable()) dictionary_thread_.join();
  }
  std::lock_guard lock(keyboard_mu_);
  if (keyboard_thread_.joinable()) keyboard_thread_.join();
}

void StartAhead::DropUntakenDictionary() {
  if (dictionary_thread_.joinable()) dictionary_thread_.join();
  if (dictionary_begun_ && !dictionary_taken_ && Opened(dictionary_code_)) {
    engine_.CloseDictionary();
  }
  dictionary_begun_ = false;
}

USHORT StartAhead::AheadEngine::InitDictionary(const char* dictionaryPath,
                                               const char* userWordsPath, USHORT flag) {
  StartAhead& o = owner_;
  {
    std::lock_guard lock(o.dictionary_mu_);
    if (o.dictionary_begun_ && !o.dictionary_taken_ && flag == 0 &&
        std::strcmp(dictionaryPath, o.dictionary_path_) == 0 &&
        std::strcmp(userWordsPath, o.user_words_path_) == 0) {
      if (o.dictionary_thread_.joinable()) o.dictionary_thread_.join();
      o.dictionary_taken_ = true;
      return o.dictionary_code_;
    }
    // Other files or flags: what was opened ahead is closed before the engine opens again.
    o.DropUntakenDictionary();
  }
  return o.engine_.InitDictionary(dictionaryPath, userWordsPath, flag);
}

void StartAhead::AheadEngine::CloseDictionary() { owner_.engine_.CloseDictionary(); }

int StartAhead::AheadEngine::FindWord(const char* word) { return owner_.engine_.FindWord(word); }

}  // namespace orthovig
