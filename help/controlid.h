// SPDX-License-Identifier: GPL-3.0-or-later
// Control ids of Qt widgets, as bubble help and F1 help find them: a control (or a dialog,
// whose id is its template id: 256 main window, 200 product information, 400 match, 500
// settings, 5005 browser) carries its id in the property "controlId" and in its object
// name "ctl<id>".
#pragma once

#include "platform/qt/controls.h"

namespace vighelpids {

using platform::ControlId;
using platform::NearestControlId;
using platform::SetControlId;

}  // namespace vighelpids
