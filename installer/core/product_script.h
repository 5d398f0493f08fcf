// SPDX-License-Identifier: GPL-3.0-or-later
// The records of this product's install script. The table is generated at build time from
// installer/orthovigil.script by zephrun_scriptgen and linked in as zephrun_script.
#pragma once

#include "installer/core/records.h"

namespace installer {

// The product's records; built on first use, kept for the life of the process.
const RecordTable& ProductScriptRecords();

}  // namespace installer
