// SPDX-License-Identifier: GPL-3.0-or-later
// The function-name tables that modules and libraries give the checker's fault logger, so
// that it can name a function where no symbol does. A library exports its table as data;
// the logger (main/xcept) reads them. Shared here so that no library leans on the program.
#pragma once

#include "platform/types.h"

namespace platform {

// One function of a module: its start address and its name. A table of them ends with an
// entry whose address is null; the entries need not be in address order.
struct FunctionEntry {
  const void* address;  // first instruction of the function; null ends the table
  const char* name;     // the function's name as the log shows it, e.g. "AboutDlgProc"
};

// The function-name table of one source module or library.
struct ModuleFunctionTable {
  const char* module_name;       // as the log shows it, e.g. "about"
  ULONG count;                   // number of functions; informative only
  const FunctionEntry* entries;  // ended by an entry whose address is null
  ULONG reserved;                // 0
};

}  // namespace platform

// The checker's modules and the help libraries name them as their own.
namespace orthovig {
using platform::FunctionEntry;
using platform::ModuleFunctionTable;
}  // namespace orthovig
