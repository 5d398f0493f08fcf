// SPDX-License-Identifier: GPL-3.0-or-later
// Settings: defaults, reading of current and older records, list strings and their limits,
// and writing back, against real profile files in a temporary folder.
#include "main/core/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "testing/tempdir.h"

namespace orthovig {
namespace {

using platform::HINI;

// Each test gets a fresh temporary folder; Store and Fetch use the profile functions directly,
// bypassing Settings, so a test can plant raw or older-format bytes and inspect exactly what was
// written.
class SettingsTest : public ::testing::Test {
 protected:
  std::string ProfilePath() const { return dir_.File("orthovig.ini").string(); }

  // Stores raw bytes under a key of the settings application.
  void Store(const char* key, const void* data, ULONG size) {
    // The profile is opened and closed on each call, so each stored key is in the file before
    // GetProfileInfo opens it.
    const HINI hini = platform::PrfOpenProfile(0, ProfilePath().c_str());
    ASSERT_NE(hini, 0u);
    ASSERT_NE(platform::PrfWriteProfileData(hini, kProfileApp, key, data, size), 0u);
    platform::PrfCloseProfile(hini);
  }
  // Stores a string with its terminating zero.
  void StoreString(const char* key, const std::string& text) {
    // The size passed includes the terminating zero, so stored lists and names end in a zero byte,
    // which the Fetch comparisons below expect.
    Store(key, text.c_str(), static_cast<ULONG>(text.size() + 1));
  }
  // The stored bytes of a key into out; false when the key is absent.
  bool Fetch(const char* key, std::string& out) {
    const HINI hini = platform::PrfOpenProfile(0, ProfilePath().c_str());
    EXPECT_NE(hini, 0u);
    ULONG size = 0;
    // The size is queried first: for an absent key this returns false with out left empty, and a
    // key of size zero is reported present with empty out.
    bool present = platform::PrfQueryProfileSize(hini, kProfileApp, key, &size) != 0;
    out.assign(size, '\0');
    if (present && size > 0) {
      present = platform::PrfQueryProfileData(hini, kProfileApp, key, out.data(), &size) != 0;
    }
    platform::PrfCloseProfile(hini);
    return present;
  }

  // Read and Write both act on the shared settings member; Write's default position is an all-zero
  // SWP.
  void Read() { ASSERT_EQ(GetProfileInfo(0, settings, ProfilePath().c_str()), SettingsError::Ok); }
  void Write(const SWP& pos = {}) {
    ASSERT_EQ(WriteProfileInfo(0, settings, pos, ProfilePath().c_str()), SettingsError::Ok);
  }

  // A null entry shows as "<null>" so a gap in a list is visible in a failed comparison.
  static std::vector<std::string> Entries(const StringList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count; ++i) out.emplace_back(list.Entry(i) ? list.Entry(i) : "<null>");
    return out;
  }

  // A record as an older version stored it: the first size bytes of a full record.
  static std::string OldRecord(const SettingsRecord& r, ULONG size) {
    // The bytes are the in-memory layout of the record, cut after size bytes, which is the prefix
    // the reader is given.
    return std::string(reinterpret_cast<const char*>(&r), size);
  }

  testing_support::TempDir dir_;
  Settings settings;
};

TEST_F(SettingsTest, MissingKeysGiveDefaults) {
  Read();
  const SettingsRecord& r = settings.Record;
  // 192 is the current record size; the reader reports it whatever size was stored.
  EXPECT_EQ(r.usRecordSize, 192);
  EXPECT_EQ(r.fBeep, 1);
  EXPECT_EQ(r.fDestructiveBackspace, 1u);
  EXPECT_EQ(r.fVulgarityWarning, 1u);
  EXPECT_EQ(r.usMinLetters, 4);
  EXPECT_EQ(r.fPopupUntilKey, 1u);
  EXPECT_EQ(r.usFloatSeconds, 3);
  EXPECT_EQ(r.usResetSeconds, 3);
  EXPECT_EQ(r.usMatchExactness, 75);
  EXPECT_EQ(r.hkSwitchTo.usScanCode, 0x19);
  EXPECT_EQ(r.hkSwitchTo.usModifier, 0x20);
  EXPECT_EQ(r.hkSwitchBack.usScanCode, 0x26);
  EXPECT_EQ(r.hkSwitchBack.usModifier, 0x20);
  EXPECT_EQ(r.usBeepType, 0);
  EXPECT_EQ(r.usBeep1Freq, 1000);
  EXPECT_EQ(r.usBeep1Duration, 80);
  EXPECT_EQ(r.usBeepPause, 50);
  EXPECT_EQ(r.usBeep2Freq, 2200);
  EXPECT_EQ(r.usBeep2Duration, 80);
  EXPECT_EQ(r.ulFirstPage, 938u);
  EXPECT_EQ(r.fApostrophe, 1u);
  EXPECT_EQ(r.usMaxMatches, 50);
  EXPECT_EQ(r.fHotKeys, 1u);
  EXPECT_EQ(r.fAbbreviations, 1u);
  const SWP zero{};
  // With no stored record, the main window position stays all zero.
  EXPECT_EQ(std::memcmp(&r.swpMain, &zero, sizeof zero), 0);
  EXPECT_STREQ(settings.WrongWav, "wrong.wav");
  EXPECT_STREQ(settings.VulgarWav, "vulgar.wav");
  EXPECT_EQ(settings.fReplaceInField, 1u);
  EXPECT_EQ(settings.ExcludedExes.Count, 0);
  EXPECT_EQ(settings.ExpandsTo.Count, 0);
  EXPECT_FALSE(settings.OldFormat);
  EXPECT_EQ(settings.HotKeysOn, 1u);
  EXPECT_EQ(settings.AbbreviationsOn, 1u);
  // The hot key table starts as copies of the two record hot keys, 0x19 and 0x26.
  EXPECT_EQ(settings.HotKeyTable[0].usScanCode, 0x19);
  EXPECT_EQ(settings.HotKeyTable[1].usScanCode, 0x26);
}

// The address setting of the Misc page: on when the key is missing, kept both ways.
TEST_F(SettingsTest, SkipAddressesDefaultsOnAndRoundTrips) {
  Read();
  EXPECT_EQ(settings.fSkipAddresses, 1u);
  settings.fSkipAddresses = 0;
  Write();
  Read();
  EXPECT_EQ(settings.fSkipAddresses, 0u);
  settings.fSkipAddresses = 1;
  Write();
  Read();
  EXPECT_EQ(settings.fSkipAddresses, 1u);
}

TEST_F(SettingsTest, UnopenableProfileLeavesEverythingZero) {
  // A folder where the profile file should be cannot be read as a profile.
  std::filesystem::create_directory(dir_.File("orthovig.ini"));
  // Non-zero values planted before the call show that reading clears all state before it fails
  // rather than leaving old values behind.
  settings.Record.usMinLetters = 9;  // reading starts from a fresh state
  ASSERT_TRUE(settings.Abbreviations.Append("old"));
  EXPECT_EQ(GetProfileInfo(0, settings, ProfilePath().c_str()), SettingsError::ProfileNotOpened);
  const SettingsRecord zero{};
  EXPECT_EQ(std::memcmp(&settings.Record, &zero, sizeof zero), 0);
  EXPECT_EQ(settings.Abbreviations.Count, 0);
  EXPECT_STREQ(settings.WrongWav, "");
  EXPECT_EQ(settings.HotKeysOn, 0u);
  // Writing to the same path fails with the same error.
  EXPECT_EQ(WriteProfileInfo(0, settings, SWP{}, ProfilePath().c_str()),
            SettingsError::ProfileNotOpened);
}

TEST_F(SettingsTest, Upgrade136ByteRecordAndOldSeparator) {
  SettingsRecord stored{};
  SetDefaultSettings(stored);
  // A stored size of 136 marks the older layout, which sets OldFormat and makes '>' the list
  // separator.
  stored.usRecordSize = 136;
  stored.usMinLetters = 3;
  stored.fResetWord = 1;
  // A reserved byte inside the 136-byte prefix is checked below to be carried into the full record
  // that is written.
  stored.abReserved[0] = 0x5A;
  std::string bytes = OldRecord(stored, 136);
  Store(kRecordKey, bytes.data(), 136);
  StoreString("EXCLUDED_EXES", "e>vi>");

  Read();
  EXPECT_TRUE(settings.OldFormat);
  EXPECT_EQ(Entries(settings.ExcludedExes), (std::vector<std::string>{"e", "vi"}));
  const SettingsRecord& r = settings.Record;
  EXPECT_EQ(r.usRecordSize, 192);
  EXPECT_EQ(r.usMinLetters, 3) << "stored fields are kept";
  EXPECT_EQ(r.fResetWord, 1u);
  // Fields past the 136 stored bytes get defaults, except usBeepType, which becomes 1 for old
  // records instead of the default 0.
  EXPECT_EQ(r.usBeepType, 1) << "older versions beeped the Warning sound";
  EXPECT_EQ(r.usBeep2Freq, 2200);
  EXPECT_EQ(r.hkSwitchBack.usScanCode, 0x26);
  EXPECT_EQ(r.ulFirstPage, 938u);
  EXPECT_EQ(r.usMaxMatches, 50);
  EXPECT_EQ(r.fStartDisabled, 0u);

  Write();
  std::string list;
  ASSERT_TRUE(Fetch("EXCLUDED_EXES", list));
  // Writing always uses the 0xFE separator and a terminating zero, so an old profile is converted
  // at its first write.
  EXPECT_EQ(list, std::string("e\xFEvi\xFE") + '\0');
  std::string record;
  ASSERT_TRUE(Fetch(kRecordKey, record));
  // The record is written at full size, 192 bytes, whatever size was read.
  ASSERT_EQ(record.size(), 192u);
  SettingsRecord written{};
  std::memcpy(&written, record.data(), sizeof written);
  EXPECT_EQ(written.usRecordSize, 192);
  EXPECT_EQ(written.usBeepType, 1);
  EXPECT_EQ(written.usMinLetters, 3);
  EXPECT_EQ(written.abReserved[0], 0x5A);

  // The next start reads the current format.
  Read();
  EXPECT_FALSE(settings.OldFormat);
  EXPECT_EQ(Entries(settings.ExcludedExes), (std::vector<std::string>{"e", "vi"}));
}

TEST_F(SettingsTest, Upgrade144ByteRecordKeepsItsFields) {
  SettingsRecord stored{};
  SetDefaultSettings(stored);
  stored.fStartDisabled = 1;
  stored.fCycleColor = 1;
  // OldRecord cuts these two fields off; the reader then gives usBeepType 1 and fResetClick 0
  // regardless of the values set here.
  stored.usBeepType = 2;        // beyond 144 bytes: not stored
  stored.fResetClick = 1;       // idem
  std::string bytes = OldRecord(stored, 144);
  Store(kRecordKey, bytes.data(), 144);
  StoreString("ABBREVIATIONS", "ty>bt>");

  Read();
  EXPECT_TRUE(settings.OldFormat);
  EXPECT_EQ(settings.Record.fStartDisabled, 1u);
  EXPECT_EQ(settings.Record.fCycleColor, 1u);
  EXPECT_EQ(settings.Record.usBeepType, 1);
  EXPECT_EQ(settings.Record.fResetClick, 0u);
  EXPECT_EQ(settings.Record.usRecordSize, 192);
  EXPECT_EQ(Entries(settings.Abbreviations), (std::vector<std::string>{"ty", "bt"}));
}

TEST_F(SettingsTest, UseMMPMClearsBeep) {
  SettingsRecord stored{};
  SetDefaultSettings(stored);
  stored.fUseMMPM = 1;
  stored.fBeep = 1;
  // A full record: reading turns fBeep off when fUseMMPM is set and keeps fUseMMPM.
  Store(kRecordKey, &stored, sizeof stored);
  Read();
  EXPECT_EQ(settings.Record.fBeep, 0);
  EXPECT_EQ(settings.Record.fUseMMPM, 1u);
}

TEST_F(SettingsTest, ShortRecordOfUnknownSizeGetsDefaultsForTheRest) {
  SettingsRecord stored{};
  // 0x20 bytes is no known older size, so OldFormat stays false; the stored 32 bytes are kept and
  // every later field takes its default instead of the zeros in stored.
  stored.usRecordSize = 0x20;
  stored.fBeep = 0;
  stored.fDestructiveBackspace = 0;
  stored.fResetWord = 1;
  Store(kRecordKey, &stored, 0x20);
  Read();
  EXPECT_FALSE(settings.OldFormat);
  EXPECT_EQ(settings.Record.fBeep, 0) << "stored fields are kept";
  EXPECT_EQ(settings.Record.fDestructiveBackspace, 0u);
  EXPECT_EQ(settings.Record.fResetWord, 1u);
  EXPECT_EQ(settings.Record.usMinLetters, 4) << "not stored: default, not 0";
  EXPECT_EQ(settings.Record.usMaxMatches, 50);
  EXPECT_EQ(settings.Record.usRecordSize, 192);
}

TEST_F(SettingsTest, ReservedAndAlignmentBytesSurviveARoundTrip) {
  SettingsRecord stored{};
  SetDefaultSettings(stored);
  // Fourteen reserved bytes and the alignment bytes get distinct values, and the round trip must
  // give the record back byte for byte, so reader and writer carry them rather than zero them.
  for (int i = 0; i < 14; ++i) stored.abReserved[i] = static_cast<UCHAR>(0xA0 + i);
  stored.abAlign1[0] = 0x11;
  stored.abAlign1[1] = 0x22;
  stored.abAlign2[0] = 0x33;
  stored.abAlign2[1] = 0x44;
  stored.swpMain = {0x0F, 300, 400, 10, 20, 3, 4, 5, 6};
  stored.swpMatchDlg = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  stored.usMatchExactness = 60;
  Store(kRecordKey, &stored, sizeof stored);

  Read();
  // The stored position is passed in, since Write puts its position argument into the record.
  Write(stored.swpMain);
  std::string record;
  ASSERT_TRUE(Fetch(kRecordKey, record));
  ASSERT_EQ(record.size(), sizeof stored);
  EXPECT_EQ(std::memcmp(record.data(), &stored, sizeof stored), 0);
}

TEST_F(SettingsTest, WritingTakesWindowPositionAndHotKeyTable) {
  Read();
  // It is the hot key table that gets written: after reading back, hkSwitchBack has scan code 0,
  // taken from the second table entry.
  settings.HotKeyTable[0] = {0x20, 0x08};
  settings.HotKeyTable[1] = {0, 0x20};
  settings.Record.usMinLetters = 5;
  std::strcpy(settings.WrongWav, "/sounds/oops.wav");
  settings.fReplaceInField = 0;
  ASSERT_TRUE(settings.IncludedTitles.Append("editor"));
  // The third value lands in cx and the fourth in y, as the reads below check: 300 and 40.
  const SWP pos{0x0F, 200, 300, 40, 50, 0, 7, 0, 0};
  Write(pos);

  Settings again;
  ASSERT_EQ(GetProfileInfo(0, again, ProfilePath().c_str()), SettingsError::Ok);
  EXPECT_EQ(again.Record.usMinLetters, 5);
  EXPECT_EQ(again.Record.swpMain.cx, 300);
  EXPECT_EQ(again.Record.swpMain.y, 40);
  EXPECT_EQ(again.HotKeyTable[0].usScanCode, 0x20);
  EXPECT_EQ(again.HotKeyTable[0].usModifier, 0x08);
  EXPECT_EQ(again.Record.hkSwitchBack.usScanCode, 0);
  EXPECT_STREQ(again.WrongWav, "/sounds/oops.wav");
  // VulgarWav was never changed, so it comes back with its default.
  EXPECT_STREQ(again.VulgarWav, "vulgar.wav");
  EXPECT_EQ(again.fReplaceInField, 0u);
  EXPECT_EQ(Entries(again.IncludedTitles), (std::vector<std::string>{"editor"}));
}

TEST_F(SettingsTest, EmptyListDeletesItsKey) {
  // One entry, ended by the 0xFE separator.
  StoreString("EXCLUDED_TITLES", "mail\xFE");
  Read();
  ASSERT_EQ(settings.ExcludedTitles.Count, 1);
  settings.ExcludedTitles.Clear();
  Write();
  std::string list;
  // Writing an empty list removes its key rather than storing an empty string.
  EXPECT_FALSE(Fetch("EXCLUDED_TITLES", list));
}

TEST_F(SettingsTest, NullEntryIsWrittenEmptyToKeepPairs) {
  Read();
  ASSERT_TRUE(settings.Abbreviations.Append("ty"));
  ASSERT_TRUE(settings.Abbreviations.Append("bt"));
  ASSERT_TRUE(settings.ExpandsTo.Append("thank you"));
  ASSERT_TRUE(settings.ExpandsTo.Append("by the way"));
  // The null entry is written as an empty entry, so the string starts with a bare separator and
  // ExpandsTo stays pairwise aligned with Abbreviations.
  settings.ExpandsTo.Entries[0].reset();
  EXPECT_EQ(settings.ExpandsTo.Entry(0), nullptr);
  EXPECT_EQ(BuildListString(settings.ExpandsTo), "\xFE" "by the way\xFE");
}

// BuildArrayFromString on its own.
struct ListCase {
  std::string name;
  std::string text;
  bool oldFormat;
  std::vector<std::string> entries;
};
// Without this, gtest would print the case's raw bytes; each case prints by its name instead.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ListStringTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListStringTest, Split) {
  const ListCase& c = GetParam();
  StringList list;
  // A stale entry and a stale surplus name show that BuildArrayFromString clears both before
  // splitting.
  ASSERT_TRUE(list.Append("stale"));
  list.Surplus.push_back("stale");
  const int count = BuildArrayFromString(list, c.text, c.oldFormat);
  EXPECT_EQ(count, static_cast<int>(c.entries.size()));
  std::vector<std::string> got;
  for (int i = 0; i < list.Count; ++i) got.emplace_back(list.Entry(i));
  EXPECT_EQ(got, c.entries);
  EXPECT_TRUE(list.Surplus.empty());
}

// An entry exists only when a separator ends it, so text after the last separator is dropped, and
// splitting stops at a zero byte; each format treats the other's separator as ordinary text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListStringTest,
    ::testing::Values(
        ListCase{"Empty", "", false, {}},
        ListCase{"Two", "e\xFEvi\xFE", false, {"e", "vi"}},
        ListCase{"LastEntryWithoutSeparatorIsLost", "a\xFE" "b", false, {"a"}},
        ListCase{"NoSeparatorAtAll", "abc", false, {}},
        ListCase{"TwoSeparatorsGiveEmptyEntry", "a\xFE\xFE" "b\xFE", false, {"a", "", "b"}},
        ListCase{"OldSeparator", "e>vi>", true, {"e", "vi"}},
        ListCase{"OldFormatIgnoresNewSeparator", "x\xFEy>", true, {"x\xFEy"}},
        ListCase{"NewFormatIgnoresOldSeparator", "x>y\xFE", false, {"x>y"}},
        ListCase{"StopsAtZeroByte", std::string("a\xFE\0b\xFE", 5), false, {"a"}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return info.param.name; });

// Lists beyond the limits: nothing overruns and nothing stored is lost.
TEST_F(SettingsTest, MoreThanFiftyEntriesAreKeptAndWrittenBack) {
  std::string text;
  // 53 entries of the form exeN each followed by 0xFE, three more than the 50 a list holds.
  for (int i = 0; i < 53; ++i) text += "exe" + std::to_string(i) + '\xFE';
  StoreString("EXCLUDED_EXES", text);
  Read();
  EXPECT_EQ(settings.ExcludedExes.Count, 50);
  EXPECT_STREQ(settings.ExcludedExes.Entry(49), "exe49");
  EXPECT_EQ(settings.ExcludedExes.Entry(50), nullptr);
  // Entries beyond 50 are kept in Surplus, in order, rather than dropped.
  EXPECT_EQ(settings.ExcludedExes.Surplus, (std::vector<std::string>{"exe50", "exe51", "exe52"}));
  EXPECT_FALSE(settings.ExcludedExes.Append("more")) << "the list is full";

  Write();
  std::string stored;
  ASSERT_TRUE(Fetch("EXCLUDED_EXES", stored));
  // Writing puts the surplus after the entries, so the stored text comes back unchanged.
  EXPECT_EQ(stored, text + '\0');

  // With room made, the kept entries come back in order at the next start.
  settings.ExcludedExes.Clear();
  ASSERT_TRUE(settings.ExcludedExes.Append("first"));
  Write();
  Read();
  EXPECT_EQ(Entries(settings.ExcludedExes),
            (std::vector<std::string>{"first", "exe50", "exe51", "exe52"}));
  EXPECT_TRUE(settings.ExcludedExes.Surplus.empty());
}

TEST_F(SettingsTest, LongEntriesAndLongListStringsAreKeptWhole) {
  // 50 expansions of 100 characters: 5050 bytes, twice the old read buffer.
  std::string text;
  // Each entry is 99 letters plus one digit, 100 characters, and a separator: 101 bytes, so 50
  // entries make 5050 bytes.
  for (int i = 0; i < 50; ++i) {
    text += std::string(99, static_cast<char>('a' + i % 26)) + std::to_string(i % 10) + '\xFE';
  }
  ASSERT_GT(text.size(), 2500u);
  StoreString("EXPANDS_TO", text);
  Read();
  ASSERT_EQ(settings.ExpandsTo.Count, 50);
  EXPECT_EQ(std::strlen(settings.ExpandsTo.Entry(0)), 100u);
  // For i = 49 the letter is 'a' + 49 % 26 = 'a' + 23 = 'x' and the digit is 49 % 10 = 9.
  EXPECT_EQ(std::string(settings.ExpandsTo.Entry(49)), std::string(99, 'x') + "9");
  Write();
  std::string stored;
  ASSERT_TRUE(Fetch("EXPANDS_TO", stored));
  EXPECT_EQ(stored, text + '\0');
}

TEST_F(SettingsTest, OverLongWavNameIsCutInsideItsBuffer) {
  // 400 characters are more than the buffer holds; the reader keeps kWavNameSize - 1 of them and a
  // terminating zero.
  StoreString("WrongWav", std::string(400, 'w'));
  Read();
  EXPECT_EQ(strnlen(settings.WrongWav, kWavNameSize), static_cast<std::size_t>(kWavNameSize - 1));
}

}  // namespace
}  // namespace orthovig
