// SPDX-License-Identifier: GPL-3.0-or-later
// The settings record's defaults, and the reading and writing of the settings profile
// (layout and limits in settings.h).
#include "main/core/settings.h"

#include <cstring>

#include "platform/profile.h"

namespace orthovig {

namespace {

using platform::HINI;

// An open profile, closed when the object dies.
class ProfileHandle {
 public:
  // Opens on construction; a handle of 0 means the profile could not be opened, and the destructor
  // then closes nothing.
  ProfileHandle(HAB hab, const char* name) : hini_(platform::PrfOpenProfile(hab, name)) {}
  ~ProfileHandle() {
    if (hini_ != 0) platform::PrfCloseProfile(hini_);
  }
  // Copying is forbidden so that one handle is never closed twice.
  ProfileHandle(const ProfileHandle&) = delete;
  ProfileHandle& operator=(const ProfileHandle&) = delete;

  HINI Get() const { return hini_; }

 private:
  HINI hini_;
};

// The six lists with their keys, in the order they are read and written.
struct ListKey {
  const char* key;
  StringList Settings::*list;
};
// Member pointers let GetProfileInfo and WriteProfileInfo handle all six lists in one loop each,
// in this order.
constexpr ListKey kListKeys[] = {
    {"EXCLUDED_EXES", &Settings::ExcludedExes},
    {"EXCLUDED_TITLES", &Settings::ExcludedTitles},
    {"INCLUDED_EXES", &Settings::IncludedExes},
    {"INCLUDED_TITLES", &Settings::IncludedTitles},
    {"ABBREVIATIONS", &Settings::Abbreviations},
    {"EXPANDS_TO", &Settings::ExpandsTo},
};

// The defaults of the fields from usBeep1Freq to the end: the fields that a new record and
// an upgraded older record both take from here.
void SetDefaultsAfterBeepType(SettingsRecord& r) {
  r.usBeep1Freq = 1000;
  r.usBeep1Duration = 80;
  r.usBeepPause = 50;
  r.usBeep2Freq = 2200;
  r.usBeep2Duration = 80;
  // Modifier 0x20 is KC_ALT, so both default hot keys are Ctrl+Alt with a key.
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

// Values an older record did not hold. A 144-byte record already holds fStartDisabled and
// fCycleColor. Older records announced a misspelling with the Warning beep.
void UpgradeRecord(SettingsRecord& r, ULONG storedSize) {
  // Only a 136-byte record lacks these two flags; a 144-byte one keeps what it read. Both sizes
  // then take beep type 1 and every later field's defaults, which neither stored.
  if (storedSize == kRecordSize136) {
    r.fStartDisabled = 0;
    r.fCycleColor = 0;
  }
  r.usRecordSize = kRecordSize;
  r.usBeepType = 1;
  SetDefaultsAfterBeepType(r);
}

// A record of a size no version wrote: the bytes it does not hold take the defaults (an
// all-zero tail would, among others, make every empty word a lookup with usMinLetters 0).
void CompleteShortRecord(SettingsRecord& r, ULONG storedSize) {
  // Defaults are built in a separate record so the bytes the key held are kept: a 100-byte key
  // keeps bytes 0-99 and takes bytes 100-191 from the defaults.
  SettingsRecord defaults{};
  SetDefaultSettings(defaults);
  auto* bytes = reinterpret_cast<unsigned char*>(&r);
  const auto* defaultBytes = reinterpret_cast<const unsigned char*>(&defaults);
  std::memcpy(bytes + storedSize, defaultBytes + storedSize, kRecordSize - storedSize);
  // Set after the copy, since the stored value described the short key.
  r.usRecordSize = kRecordSize;
}

void ReadRecord(HINI hini, Settings& s) {
  // size is in and out: the buffer's 192 bytes go in, the bytes the key held come back and choose
  // the path below.
  ULONG size = sizeof s.Record;
  // A missing key gives the full defaults; the window positions stay zero because GetProfileInfo
  // reset s.
  if (!platform::PrfQueryProfileData(hini, kProfileApp, kRecordKey, &s.Record, &size)) {
    SetDefaultSettings(s.Record);
    return;
  }
  // Only these two sizes set OldFormat, which makes the lists read next use the ">" separator; any
  // other short size keeps 0xFE.
  if (size == kRecordSize136 || size == kRecordSize144) {
    s.OldFormat = true;
    UpgradeRecord(s.Record, size);
  } else if (size < kRecordSize) {
    CompleteShortRecord(s.Record, size);
  }
}

void ReadWavName(HINI hini, const char* key, const char* deflt, char (&buffer)[kWavNameSize]) {
  platform::PrfQueryProfileString(hini, kProfileApp, key, deflt, buffer, kWavNameSize);
  // Terminated by hand so that a value filling the whole buffer still ends inside it.
  buffer[kWavNameSize - 1] = 0;
}

// Reads a list string whole, however long it is.
void ReadList(HINI hini, const char* key, StringList& list, bool oldFormat) {
  ULONG size = 0;
  // A missing or empty key leaves the list as it was reset: empty, with no Surplus.
  if (!platform::PrfQueryProfileSize(hini, kProfileApp, key, &size) || size == 0) return;
  // One zero byte beyond the reported size ensures a terminator; strnlen stops at the first zero,
  // bounded by the bytes read.
  std::vector<char> buffer(static_cast<std::size_t>(size) + 1, 0);
  ULONG got = size;
  if (!platform::PrfQueryProfileData(hini, kProfileApp, key, buffer.data(), &got)) return;
  const std::size_t length = strnlen(buffer.data(), got);
  BuildArrayFromString(list, std::string_view(buffer.data(), length), oldFormat);
}

bool WriteWavName(HINI hini, const char* key, const char (&buffer)[kWavNameSize]) {
  char copy[kWavNameSize];
  // Copied so the terminator can be forced without touching the caller's const buffer.
  std::memcpy(copy, buffer, kWavNameSize);
  copy[kWavNameSize - 1] = 0;
  return platform::PrfWriteProfileString(hini, kProfileApp, key, copy) != 0;
}

}  // namespace

// Delegates to the assignment, which fills the new object's empty slots.
StringList::StringList(const StringList& other) { *this = other; }

StringList& StringList::operator=(const StringList& other) {
  // Needed: on self-assignment each slot would be freed by reset before its text was copied from
  // it.
  if (this == &other) return *this;
  // All 50 slots are copied, not only 0..Count-1, so null slots keep their positions.
  for (int i = 0; i < kMaxListEntries; ++i) {
    const char* text = other.Entries[static_cast<std::size_t>(i)].get();
    auto& slot = Entries[static_cast<std::size_t>(i)];
    if (text == nullptr) {
      slot.reset();
      continue;
    }
    const std::size_t size = std::strlen(text) + 1;
    slot.reset(new char[size]);
    std::memcpy(slot.get(), text, size);
  }
  Count = other.Count;
  Surplus = other.Surplus;
  return *this;
}

const char* StringList::Entry(int i) const {
  if (i < 0 || i >= Count) return nullptr;
  return Entries[static_cast<std::size_t>(i)].get();
}

bool StringList::Append(std::string_view text) {
  // A full list takes nothing; BuildArrayFromString sends such an entry to Surplus.
  if (Count >= kMaxListEntries) return false;
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.data(), text.size());
  copy[text.size()] = 0;
  Entries[static_cast<std::size_t>(Count)] = std::move(copy);
  ++Count;
  return true;
}

void StringList::Clear() {
  for (auto& entry : Entries) entry.reset();
  Count = 0;
}

const char* ToText(SettingsError error) {
  switch (error) {
    case SettingsError::Ok: return "no error";
    case SettingsError::ProfileNotOpened: return "the settings profile could not be opened";
    case SettingsError::WriteFailed: return "the settings profile could not be written";
  }
  // Reached only for a value outside the enumerators, since every case returns.
  return "unknown settings error";
}

int BuildArrayFromString(StringList& list, std::string_view listString, bool oldFormat) {
  list.Clear();
  // Cleared here because Clear keeps Surplus.
  list.Surplus.clear();
  const char separator = oldFormat ? kOldListSeparator : kListSeparator;
  const std::size_t end = listString.find('\0');
  if (end != std::string_view::npos) listString = listString.substr(0, end);

  std::size_t start = 0;
  // Each entry runs from start to the next separator: old-format "a>b>c" gives a and b, c being
  // after the last separator; two separators in a row give an empty entry.
  for (std::size_t at = listString.find(separator); at != std::string_view::npos;
       at = listString.find(separator, start)) {
    const std::string_view entry = listString.substr(start, at - start);
    if (!list.Append(entry)) list.Surplus.emplace_back(entry);
    start = at + 1;
  }
  // Counts the slots only; entries sent to Surplus are not included.
  return list.Count;
}

std::string BuildListString(const StringList& list) {
  std::string out;
  for (int i = 0; i < list.Count; ++i) {
    // A null slot still gets its separator, so entry i of ABBREVIATIONS stays paired with entry i
    // of EXPANDS_TO.
    if (const char* entry = list.Entry(i)) out += entry;
    out += kListSeparator;
  }
  // Surplus follows the slots so that, read again, its entries land after the 50th in the same
  // order.
  for (const std::string& entry : list.Surplus) {
    out += entry;
    out += kListSeparator;
  }
  return out;
}

SettingsError GetProfileInfo(HAB hab, Settings& s, const char* profileName) {
  // Reset first, so after a failed open the record, WAV names and lists are all zero or empty.
  s = Settings{};
  SettingsError result = SettingsError::Ok;
  {
    ProfileHandle profile(hab, profileName);
    if (profile.Get() == 0) {
      result = SettingsError::ProfileNotOpened;
    } else {
      ReadRecord(profile.Get(), s);
      if (s.Record.fUseMMPM != 0) s.Record.fBeep = 0;
      ReadWavName(profile.Get(), "WrongWav", "wrong.wav", s.WrongWav);
      ReadWavName(profile.Get(), "VulgarWav", "vulgar.wav", s.VulgarWav);
      for (const ListKey& k : kListKeys) ReadList(profile.Get(), k.key, s.*k.list, s.OldFormat);
    }
  }
  // Derived even after a failed open, where they all become 0.
  s.StartMinimized = s.Record.fStartMinimized;
  s.HotKeysOn = s.Record.fHotKeys;
  s.AbbreviationsOn = s.Record.fAbbreviations;
  s.HotKeyTable[0] = s.Record.hkSwitchTo;
  s.HotKeyTable[1] = s.Record.hkSwitchBack;
  return result;
}

SettingsError WriteProfileInfo(HAB hab, Settings& s, const SWP& mainWindowPos,
                               const char* profileName) {
  // The position and hot keys go into the record before it is written, since the record is what is
  // stored.
  s.Record.swpMain = mainWindowPos;
  s.Record.hkSwitchTo = s.HotKeyTable[0];
  s.Record.hkSwitchBack = s.HotKeyTable[1];

  ProfileHandle profile(hab, profileName);
  if (profile.Get() == 0) return SettingsError::ProfileNotOpened;
  const HINI hini = profile.Get();
  // Each write runs even after an earlier one failed: ok stands last in each && so the call is
  // never skipped.
  bool ok = platform::PrfWriteProfileData(hini, kProfileApp, kRecordKey, &s.Record,
                                          sizeof s.Record) != 0;
  ok = WriteWavName(hini, "WrongWav", s.WrongWav) && ok;
  ok = WriteWavName(hini, "VulgarWav", s.VulgarWav) && ok;
  for (const ListKey& k : kListKeys) {
    const std::string text = BuildListString(s.*k.list);
    ok = platform::PrfWriteProfileString(hini, kProfileApp, k.key,
                                         text.empty() ? nullptr : text.c_str()) != 0 &&
         ok;
  }
  return ok ? SettingsError::Ok : SettingsError::WriteFailed;
}

// Window positions, reserved and alignment bytes are not touched here.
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
  // A new record gets 0 (Custom), while an upgraded one gets 1 (Warning).
  r.usBeepType = 0;
  SetDefaultsAfterBeepType(r);
}

}  // namespace orthovig
