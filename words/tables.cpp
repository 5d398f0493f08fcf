// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's function-name tables for the fault logger, exported as data.
#include "dictionary/words.h"
#include "words/engineint.h"
#include "words/userfile.h"

namespace {

using words::FunctionEntry;

// Turns a function pointer into an untyped address for the tables; the auto parameter lets one
// helper take functions of any signature.
const void* Address(auto* function) { return reinterpret_cast<const void*>(function); }

// Pairs each function's address with the name the fault logger shows for it; the {nullptr,
// nullptr} entry ends the list and is not part of the count given in its table.
const FunctionEntry kFiles[] = {
    {Address(&words::LoadUserWords), "LoadUserWords"},
    {Address(&words::AppendUserWord), "AppendUserWord"},
    {Address(&words::RemoveUserWord), "RemoveUserWord"},
    {Address(&words::engine::LoadMainIndex), "LoadMainIndex"},
    {Address(&words::engine::Open), "OpenSession"},
    {Address(&words::engine::DeleteFromTreeFile), "DeleteFromTreeFile"},
    {nullptr, nullptr},
};

const FunctionEntry kSearch[] = {
    {Address(&words::engine::FindMatches), "FindMatches"},
    {Address(&words::engine::StemWords), "StemWords"},
    {Address(&words::engine::PostWait), "PostWait"},
    {Address(&words::engine::Look), "Look"},
    {nullptr, nullptr},
};

const FunctionEntry kExports[] = {
    {Address(&InitDictionary), "InitDictionary"},
    {Address(&CloseDictionary), "CloseDictionary"},
    {Address(&FindWord), "FindWord"},
    {Address(&DeleteWord), "DeleteWord"},
    {Address(&AddWord), "AddWord"},
    {Address(&OpenDictionary), "OpenDictionary"},
    {Address(&EndDictionary), "EndDictionary"},
    {Address(&FreeWord), "FreeWord"},
    {Address(&ListStemWords), "ListStemWords"},
    {Address(&LookUpWord), "LookUpWord"},
    {Address(&MatchWord), "MatchWord"},
    {nullptr, nullptr},
};

}  // namespace

extern "C" {
// extern "C" keeps these three names unmangled; each count must equal the entries of its array
// before the terminator: 6 for kFiles, 4 for kSearch and 11 for kExports.
const words::FunctionTable WordsFunctionTable1 = {"wordfile", 6, kFiles, 0};
const words::FunctionTable WordsFunctionTable11 = {"wordsearch", 4, kSearch, 0};
const words::FunctionTable WordsFunctionTable14 = {"words", 11, kExports, 0};
}
