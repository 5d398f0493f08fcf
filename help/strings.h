// SPDX-License-Identifier: GPL-3.0-or-later
// The checker's string tables for the main window (template 256) and the match dialog
// (template 400): the bubble-help text of each control, by control id. The program adds
// them, with the settings notebook's table, to its resource module (vigbbhlp.h). A control
// without an entry (the match dialog's Cancel, 410) shows no bubble.
#pragma once

#include "help/vigbbhlp.h"

namespace vigbbhlp {

inline constexpr StringResource kMainWindowStrings[] = {
    {257, "Turns spell checking on and off"},
    {259, "List words that have been misspelled"},
    {260, "Adds word in combo box to dictionary"},
    {262, "Press this to get closest match"},
};

inline constexpr StringResource kMatchDialogStrings[] = {
    {400, "This is the Match dialog"},
    {401, "The match is run against the word in this field"},
    {402, "Shows the matches with the best match first"},
    {403, "Starts another match"},
    {404, "Shows the status of the matching"},
    {405, "Copies the selected word to the clipboard"},
    {406, "What does this do?"},
    {407, "The lower the number the more matches"},
    {409, "Replaces the incorrect word"},
};

}  // namespace vigbbhlp
