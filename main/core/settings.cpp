// SPDX-License-Identifier: GPL-3.0-or-later
// Defaults of the settings record.
#include "main/core/settings.h"

namespace orthovig {

void SetDefaultSettings(SettingsRecord& r) {
  r.usRecordSize = kRecordSize;
  r.fBeep = 1;
  r.fDestructiveBackspace = 1;
  r.fVulgarityWarning = 1;
  r.fPopupUntilKey = 1;
  r.fFloatForSeconds = 0;
  r.fAlwaysFloat = 0;
  r.fPopupIfMinimized = 0;
  r.fResetWord = 0;
  r.usFloatSeconds = 3;
  r.usResetSeconds = 3;
  r.usMinLetters = 4;
  r.usMatchExactness = 75;
  r.fStartMinimized = 0;
  r.fUseMMPM = 0;
  r.fStartDisabled = 0;
  r.fCycleColor = 0;
  r.usBeepType = 0;
  r.usBeep1Freq = 1000;
  r.usBeep1Duration = 80;
  r.usBeepPause = 50;
  r.usBeep2Freq = 2200;
  r.usBeep2Duration = 80;
  r.hkSwitchTo = {0x19, 0x20};
  r.hkSwitchBack = {0x26, 0x20};
  r.fHotKeys = 1;
  r.fAbbreviations = 1;
  r.ulFirstPage = 938;
  r.fApostrophe = 1;
  r.usMaxMatches = 50;
  r.fFastBackspace = 0;
  r.fResetClick = 0;
}

}  // namespace orthovig
