// SPDX-License-Identifier: GPL-3.0-or-later
// vigcrash: the crash dialog of Orthovigil. The fault handler of a crashing process starts
// it with the report as arguments (see crashdialog.h) and waits until it ends; the
// process then ends. Without a window system the dialog's text goes to standard error.
#include <cstdio>

#include "main/xcept/crashdialog.h"

namespace orthovig {
namespace {

// Shows the dialog (template 6000) and returns when the user closes it with Exit or the
// window's close button. Returns false when no dialog could be shown; the caller then
// writes the dialog's text to standard error. The windowed dialog is added here when the
// program links the desktop toolkit; until then nothing is shown.
bool ShowCrashDialog(const CrashReport& report) {
  (void)report;
  return false;
}

}  // namespace
}  // namespace orthovig

int main(int argc, char** argv) {
  orthovig::CrashReport report;
  const bool complete = orthovig::ParseCrashArguments(argc - 1, argv + 1, report);
  if (orthovig::ShowCrashDialog(report)) return 0;
  const std::string text = orthovig::CrashDialogText(report);
  std::fputs(text.c_str(), stderr);
  if (!complete) std::fputs("vigcrash: some details of the report could not be read\n", stderr);
  return 0;
}
