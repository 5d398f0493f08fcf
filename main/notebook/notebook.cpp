// SPDX-License-Identifier: GPL-3.0-or-later
// RunSettingsNotebook: the entry of the main window into the settings notebook.
#include "main/notebook/notebook.h"

namespace orthovig {

bool RunSettingsNotebook(QWidget* /*owner*/, Settings& /*settings*/,
                         const NotebookContext& /*context*/) {
  return false;  // the dialog follows
}

}  // namespace orthovig
