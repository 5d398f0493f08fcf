// SPDX-License-Identifier: GPL-3.0-or-later
// The browser's two worker threads: the object window, which collects the words a search
// finds and hands them to the dialog in batches, and one search thread per search, which
// runs the engine's search at low priority.
//
// A search, numbered n by the dialog:
//
//   dialog                        object window (own thread)         search thread
//   UM_BEGINSEARCH(n) ---------->  Listing(n)
//   start thread ------------------------------------------------->  UM_SEARCHBEGUN(n) to dialog
//                                  <-- UM_STEMWORD/UM_MATCHWORD ---  engine search
//   <-- UM_LISTWORDS (sent batch)
//                                  <-- UM_ENDSEARCH(n) ------------  only when still running
//   <-- UM_SEARCHOVER(n) --------  Idle
//                                  <-- UM_SEARCHTHREADEND(n) ------  always, last message
//   <-- UM_THREADENDED(n) -------  (the dialog joins the thread)
//
// Stop: the dialog clears the running flag, sets the request's stop flag and posts
// WM_SEM1(n). The object window drops (and frees) every word waiting in its queue, answers
// UM_SEARCHOVER(n) with what is listed, and drops every further word of search n until
// UM_SEARCHTHREADEND(n). The dialog starts search n+1 only after UM_THREADENDED(n), so two
// searches never run at once and no word of a stopped search reaches a later list.
#pragma once

#include <cstdlib>
#include <memory>
#include <thread>

#include "browser/core/engine.h"
#include "browser/core/ids.h"
#include "browser/core/wordlist.h"
#include "platform/messages.h"

namespace vigdict {

using platform::HAB;
using platform::HMQ;

// What the search thread works on. The dialog fills it before the thread starts, then only
// writes fRunning (0 on Stop).
struct SearchBlock {
  HWND hwndObject = 0;                          // receives the words
  char szDictionary[kDictionaryNameSize] = {};  // dictionary file handed to the engine
  char szStem[kStemLength + 1] = {};            // the stem of a stem search
  ULONG fRunning = 0;                           // 1 while the search may go on
};

// One search, owned by the dialog from its start until its thread has been joined.
struct Search {
  Search() = default;
  ~Search() { std::free(request.word); }  // the thread must have been joined
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  ULONG number = 0;            // the dialog's count of searches; messages carry it
  int mode = kModeSimilarity;  // kModeSimilarity or kModeStem
  SearchBlock block;
  MatchRequest request{};      // word: malloc'd copy, freed by the search thread
  std::thread thread;
};

// Starts the thread of search (block and request filled). It lowers its priority, posts
// UM_SEARCHBEGUN to hwndDialog, runs the engine's search, posts UM_ENDSEARCH when the
// search was not stopped, and posts UM_SEARCHTHREADEND as its last message. False when the
// thread cannot start (the request's word is freed then). GUI thread.
[[nodiscard]] bool StartSearchThread(DictionaryEngine& engine, Search& search, HWND hwndDialog);

// Asks the search's engine call to end soon: running flag 0, request stop flag 1.
// Any thread.
void RequestStop(Search& search);

// Posts a message, waiting while the receiver's queue is full. False when hwnd is (or
// becomes) no window. Any thread.
bool PostSurely(HWND hwnd, ULONG msg, platform::MPARAM mp1, platform::MPARAM mp2);

// The object window's thread.
class ObjectWindowThread {
 public:
  ObjectWindowThread() = default;
  ~ObjectWindowThread() { Quit(); }
  ObjectWindowThread(const ObjectWindowThread&) = delete;
  ObjectWindowThread& operator=(const ObjectWindowThread&) = delete;

  // Starts the thread, which makes the object window (class kObjectClass, id
  // ID_OBJECTWINDOW, queue of kObjectQueueSize) reporting to hwndDialog. Returns the
  // window once it exists, or 0 when the thread or the window cannot be made.
  [[nodiscard]] HWND Start(HWND hwndDialog);
  HWND Window() const { return hwnd_; }
  // Posts WM_QUIT and waits for the thread to end. Harmless when not started.
  void Quit();

 private:
  void Run(HWND hwndDialog);

  std::thread thread_;
  HWND hwnd_ = 0;
};

// The object window's procedure (see the diagram at the top).
platform::MRESULT ObjectWndProc(HWND hwnd, ULONG msg, platform::MPARAM mp1,
                                platform::MPARAM mp2);

}  // namespace vigdict
