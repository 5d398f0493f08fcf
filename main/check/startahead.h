// SPDX-License-Identifier: GPL-3.0-or-later
// The slow parts of the checker's start, done ahead on threads of their own while the main
// window is being made: opening the dictionary, and starting the hook backend to build the
// keyboard table. Neither needs the main window or the checking thread's queue; done in
// turn after the window was shown they kept the hooks out for about 70 ms more.
//
// Their results are taken where they were always used, so what the user sees keeps its
// order: the checking thread's InitDictionary (through Engine()) returns the code of the
// open done ahead, and UM_STARTCHECKER's keyboard table (KeyboardTable()) the table's
// result; a failure is reported there, as before. Begin is called once the program holds
// its single-instance block (so the dictionary browser cannot be changing the file) and has
// sent its output where /log asks.
//
// Threads: Begin, KeyboardTable, Wait and the destructor on the main thread; Engine()'s
// calls on the checking thread. Each result is read after its thread has been joined.
#pragma once

#include <mutex>
#include <thread>

#include "main/check/checkthread.h"

namespace orthovig {

class StartAhead {
 public:
  // engine is the real dictionary; checker.setup (habMain, codePage, trace, threadStart,
  // threadEnd) is filled in before Begin. Both outlive the object.
  StartAhead(Checker& checker, DictionaryEngine& engine);
  // Waits for both threads; closes a dictionary opened ahead that the checking thread never
  // took, and stops the hook backend started for a table nobody took.
  ~StartAhead();
  StartAhead(const StartAhead&) = delete;
  StartAhead& operator=(const StartAhead&) = delete;

  // Starts both threads. When the dictionary is not found nothing is opened ahead (the
  // checking thread finds the same and reports it). Once.
  void Begin();

  // The engine for checker.setup.dictionary: InitDictionary with the files and flag of the
  // open done ahead waits for it and returns its code; any other call goes to the engine.
  DictionaryEngine& Engine();

  // BuildKeyboardTable's result: waits for the table built ahead, or builds it now when
  // Begin was not called.
  [[nodiscard]] int KeyboardTable();

  // Waits for both threads (before the hooks are released for good at the end).
  void Wait();

 private:
  static constexpr int kKeyboardNotStarted = -1;

  class AheadEngine final : public DictionaryEngine {
   public:
    explicit AheadEngine(StartAhead& owner) : owner_(owner) {}
    USHORT InitDictionary(const char* dictionaryPath, const char* userWordsPath,
                          USHORT flag) override;
    void CloseDictionary() override;
    int FindWord(const char* word) override;

   private:
    StartAhead& owner_;
  };

  // Joins the dictionary's thread and closes what it opened unless it was taken. Holds
  // dictionary_mu_.
  void DropUntakenDictionary();

  Checker& checker_;
  DictionaryEngine& engine_;
  AheadEngine ahead_engine_{*this};
  // One lock for each of the two jobs, so that the checking thread waiting for the
  // dictionary does not hold up the main window taking the keyboard table.
  std::mutex dictionary_mu_;  // the dictionary's thread, its files and results
  std::thread dictionary_thread_;
  char dictionary_path_[kDictionaryPathSize] = {};
  char user_words_path_[kUserWordsPathSize] = {};
  USHORT dictionary_code_ = 0;    // InitDictionary's code, read after the join
  bool dictionary_begun_ = false;
  bool dictionary_taken_ = false;  // the checking thread has it (and closes it)
  std::mutex keyboard_mu_;  // the keyboard table's thread and result
  std::thread keyboard_thread_;
  int keyboard_result_ = kKeyboardNotStarted;
  bool keyboard_taken_ = false;
};

}  // namespace orthovig
