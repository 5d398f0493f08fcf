// SPDX-License-Identifier: GPL-3.0-or-later
// The checker's message boxes: Message ("PM Spell Checker"), the start-up error box
// ("Orthovigil Error" / "ORTHOVIGIL Error"), DispErrorMsg ("Error") and the alarm. Every box
// goes through one replaceable shower, so tests record the boxes instead of waiting for a
// click. Texts given here are code-page text; they are converted for display.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace orthovig::ui {

enum class BoxIcon { kExclamation, kError, kInformation };
enum class AlarmKind { kError, kNote, kWarning };

// One shown box, as a test sees it (title and text in UTF-8).
using MessageBoxShower =
    std::function<void(QWidget* owner, const std::string& title, const std::string& text,
                       BoxIcon icon)>;

// Replaces the shower (an empty function restores the modal Qt box). GUI thread.
void SetMessageBoxShower(MessageBoxShower shower);

// Shows a box and returns once it has been closed. owner may be null (the desktop).
// title and text are code-page text (850). GUI thread.
void ShowBox(QWidget* owner, const std::string& title, const std::string& text, BoxIcon icon);

// Message (owner, text): title "PM Spell Checker", an OK button, the exclamation icon.
void Message(QWidget* owner, const std::string& text);

// DispErrorMsg without an anchor block: the text alone, title "Error", the error icon.
void DispErrorMsg(QWidget* owner, const std::string& text);

// The desktop's alarm sound (an error, note or warning beep). GUI thread.
void Alarm(AlarmKind kind);
// Counts alarms sounded (for the tests).
int AlarmCount();

}  // namespace orthovig::ui
