// SPDX-License-Identifier: GPL-3.0-or-later
// The dictionary browser's resource and control ids, message numbers and fixed texts.
// The texts are the program's own and are shown as they are.
#pragma once

#include "platform/types.h"

namespace vigdict {

using platform::ULONG;
using platform::WM_USER;

// Dialog template, icon, animation frames.
inline constexpr int ID_DICTDLG = 5005;        // the dialog, its icon and help table
inline constexpr int ID_FIRSTFRAME = 5005;     // bitmaps 5005 .. 5015: the busy animation
inline constexpr int kFrameCount = 11;
inline constexpr int kFrameSize = 48;          // pixels, square
inline constexpr int ID_BUILD = 9999;          // the build text

// Controls of the dialog.
inline constexpr int DID_HELP = 5002;          // Help button
inline constexpr int IDC_USERLABEL = 5004;     // "WORDS.USR" or "*none*"
inline constexpr int IDC_ANIMATION = 5005;     // static bitmap: the busy animation
inline constexpr int IDC_MODE = 5017;          // spin button: "similarity", "stem"
inline constexpr int IDC_BUILD = 5018;         // the build text
inline constexpr int IDC_DICTLABEL = 5101;     // "ORTHOVIG.DCT"
inline constexpr int IDC_WORDLIST = 5103;      // list box of the words found
inline constexpr int IDC_STATUS = 5106;        // status line
inline constexpr int IDC_WORD = 5107;          // entry field: the word or stem
inline constexpr int IDC_ADD = 5109;
inline constexpr int IDC_SEARCH = 5110;        // "~Search" / "~Stop"; the default button
inline constexpr int IDC_EXIT = 5111;
inline constexpr int IDC_DELETE = 5113;
inline constexpr int IDC_EXACTNESS = 5417;     // slider 0..100
inline constexpr int IDC_EXACTVALUE = 5418;    // the exactness as a number

// The object window.
inline constexpr int ID_OBJECTWINDOW = 1002;
inline constexpr const char* kObjectClass = "VigDictObjectWindow";
inline constexpr const char* kDialogClass = "VigDictDialog";

// Messages. The engine posts UM_STEMWORD / UM_MATCHWORD (mp1 the word, freed by the
// receiver with free(); high 16 bits of mp2 the mark: 0 main dictionary, else user word)
// and UM_MATCHDONE.
inline constexpr ULONG WM_COMMAND = 0x0020;    // mp1 low 16 bits: control id
inline constexpr ULONG WM_CONTROL = 0x0030;    // mp1: control id, notification code
inline constexpr ULONG WM_SEM1 = 0x0051;       // to the object window: the user stopped
inline constexpr ULONG UM_STEMWORD = WM_USER + 7;   // as the engine's words.h
inline constexpr ULONG UM_MATCHWORD = WM_USER + 8;
inline constexpr ULONG UM_MATCHDONE = WM_USER + 9;

// To the dialog: WM_USER the search is over, WM_USER + 1 the search thread has begun,
// WM_USER + 99 open the dictionary. mp1 of the first two is the search's number.
inline constexpr ULONG UM_SEARCHOVER = WM_USER;
inline constexpr ULONG UM_SEARCHBEGUN = WM_USER + 1;
inline constexpr ULONG UM_OPENDICTIONARY = WM_USER + 99;
// From the object window to the dialog, sent: mp1 a WordBatch* of words to list, mp2 the
// search's number. The dialog takes the words over.
inline constexpr ULONG UM_LISTWORDS = WM_USER + 20;
// From the object window to the dialog, posted: the search thread of search mp1 has ended
// (its thread can be joined; no word of it is still on its way).
inline constexpr ULONG UM_THREADENDED = WM_USER + 21;

// To the object window: WM_USER the search (mp1) ended by itself, WM_SEM1 the user stopped
// search mp1; UM_BEGINSEARCH a new search mp1 is about to start; UM_SEARCHTHREADEND the
// last message of search thread mp1.
inline constexpr ULONG UM_ENDSEARCH = WM_USER;
inline constexpr ULONG UM_BEGINSEARCH = WM_USER + 20;
inline constexpr ULONG UM_SEARCHTHREADEND = WM_USER + 21;

// Notification codes of WM_CONTROL.
inline constexpr ULONG SLN_CHANGE = 1;
inline constexpr ULONG LN_SELECT = 1;

inline constexpr ULONG kAnimationTimer = 32766;
inline constexpr ULONG kAnimationPeriodMs = 250;
inline constexpr ULONG kDialogQueueSize = 100;
inline constexpr ULONG kObjectQueueSize = 1000;

inline constexpr int kDefaultExactness = 75;
// The slider's range: the engine's exactness range (50 loosest, 99 strictest), so that every
// step of the slider changes the search.
inline constexpr int kLoosestExactness = 50;
inline constexpr int kStrictestExactness = 99;
inline constexpr int kStemLength = 19;         // characters of the field a stem search uses
inline constexpr int kWordFieldLimit = 64;     // characters the word field takes (the
                                               // engine's longest word)
inline constexpr int kDictionaryNameSize = 260;

// Search modes, the spin button's index.
inline constexpr int kModeSimilarity = 0;
inline constexpr int kModeStem = 1;

// The build text (what the build resource holds).
inline constexpr const char* kBuildText = "61";

// File names looked for.
inline constexpr const char* kDictionaryFile = "orthovig.dct";
inline constexpr const char* kUserWordsFile = "words.usr";

// The checker's single-instance block, taken here as a lock.
inline constexpr const char* kSharedBlockName = "/SHAREMEM/ORTHOVIGIL/ORTHOVIGIL.MEM";

// Texts.
inline constexpr const char* kTitle = "ORTHOVIGIL Dictionary Viewer v1.2";
inline constexpr const char* kTextCannotRun = "VigDict cannot run at same time as Orthovigil ";
inline constexpr const char* kTextSharedMemError = "Error creating shared memory";
inline constexpr const char* kTitleVigDictError = "VigDict Error";
inline constexpr const char* kTextNoDictionary = "Could not find dictionary";
inline constexpr const char* kTextInitFailed = "Unable to initialize Dictionary";
inline constexpr const char* kTitleVIGDICTError = "VIGDICT Error";
inline constexpr const char* kTextNone = "*none*";
inline constexpr const char* kTextUserWords = "WORDS.USR";
inline constexpr const char* kTextDictionary = "ORTHOVIG.DCT";
inline constexpr const char* kTextSearch = "~Search";
inline constexpr const char* kTextStop = "~Stop";
inline constexpr const char* kTextSearching = "Searching......";
inline constexpr const char* kTextWordsFound = "%i words found ";
inline constexpr const char* kTextDeleteAsk =
    "This will delete the selected words from the Dictionary or User Words File";
inline constexpr const char* kTitleDelete = "Delete Selected words";
inline constexpr const char* kTextWordDeleted = "Word deleted";
inline constexpr const char* kTextNotDeleted = " not deleted";
inline constexpr const char* kTextWordAdded = "Word added";
inline constexpr const char* kTextAddFailed = "Unable to add word";
inline constexpr const char* kTitleAddError = "Add Error";
inline constexpr const char* kTextWaiting = "Waiting for the last search to stop...";
inline constexpr const char* kModeNames[] = {"similarity", "stem"};

// The failure beep of a deletion.
inline constexpr ULONG kBeepFrequency = 100;   // Hz
inline constexpr ULONG kBeepDuration = 100;    // ms

}  // namespace vigdict
