// SPDX-License-Identifier: GPL-3.0-or-later
// Code pages 437 and 850: every byte both ways, known characters, agreement with the C
// library's own tables, UTF-8 text with missing characters and invalid input.
#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>

#include "platform/codepage.h"

namespace {

using namespace platform;

// Runs over both code pages. Each byte must map to a character and back to the same byte, bytes
// below 0x80 must map to the same number, and 256 distinct characters show no two bytes share one.
TEST(CodePage, EveryByteRoundTripsAndControlsStayControls) {
  for (USHORT cp : {CP_437, CP_850}) {
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
      const char32_t u = CpToUnicode(cp, static_cast<UCHAR>(b));
      if (b < 0x80) {
        EXPECT_EQ(u, char32_t(b)) << cp << " byte " << b;
      }
      UCHAR back = 0;
      ASSERT_TRUE(UnicodeToCp(cp, u, &back)) << cp << " byte " << b;
      EXPECT_EQ(back, b) << cp << " byte " << b;
      seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 256u) << "two bytes share a character in " << cp;
  }
}

// Byte 0x9B and byte 0x9E each stand for different characters in the two pages. A character
// missing from a page is refused, and the unsupported page 1252 gives kReplacementChar one way and
// false the other.
TEST(CodePage, KnownCharacters) {
  struct Case {
    USHORT cp;
    UCHAR byte;
    char32_t unicode;
  } const cases[] = {
      {850, 0x81, U'ü'}, {850, 0xE1, U'ß'}, {850, 0xD5, U'ı'}, {850, 0x9E, U'×'},
      {437, 0x9E, U'₧'}, {437, 0xE1, U'ß'}, {437, 0x81, U'ü'}, {850, 0x9B, U'ø'},
      {437, 0x9B, U'¢'}, {850, 0xFF, 0xA0}, {437, 0xB0, U'░'}, {850, 0x7F, 0x7F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CpToUnicode(c.cp, c.byte), c.unicode) << c.cp << " byte " << int(c.byte);
  }
  UCHAR b = 0;
  EXPECT_FALSE(UnicodeToCp(850, U'€', &b));
  EXPECT_FALSE(UnicodeToCp(850, U'₧', &b));
  EXPECT_FALSE(UnicodeToCp(437, U'ı', &b));
  EXPECT_FALSE(UnicodeToCp(437, U'×', &b));
  EXPECT_FALSE(IsSupportedCodePage(1252));
  EXPECT_EQ(CpToUnicode(1252, 'A'), kReplacementChar);
  EXPECT_FALSE(UnicodeToCp(1252, 'A', &b));
}

// The C library carries IBM437 and IBM850 tables of its own: an independent check of
// every byte 0x80..0xFF.
TEST(CodePage, HighHalfAgreesWithTheCLibrary) {
  for (const auto& [cp, name] : {std::pair<USHORT, const char*>{437, "IBM437"}, {850, "IBM850"}}) {
    // iconv takes the C library's own table, and converting one byte at a time into UTF-32LE gives
    // exactly one code point for each byte.
    iconv_t cd = iconv_open("UTF-32LE", name);
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "no " << name << " in the C library";
    for (int b = 0x80; b < 0x100; ++b) {
      char in = static_cast<char>(b);
      unsigned char out[4] = {};
      char* inp = &in;
      char* outp = reinterpret_cast<char*>(out);
      size_t inLeft = 1, outLeft = 4;
      ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<size_t>(-1));
      // Assembles four little-endian bytes, so {0xFC, 0, 0, 0} gives 0xFC. The cast on out[3]
      // keeps a high byte from overflowing int when it is shifted by 24.
      const char32_t expected = out[0] | out[1] << 8 | out[2] << 16 | char32_t(out[3]) << 24;
      EXPECT_EQ(CpToUnicode(cp, static_cast<UCHAR>(b)), expected) << name << " byte " << b;
    }
    iconv_close(cd);
  }
}

TEST(CodePage, TextBothWaysWithMissingCharacters) {
  const CpText grusse = Utf8ToCp(850, "Grüße, ça va");
  ASSERT_EQ(grusse.error, DosError::None);
  // The literal is split because a hex escape runs on over hex digits: "\xE1e" or "\x87a" would
  // each be read as one escape.
  EXPECT_EQ(grusse.text,
            "Gr\x81\xE1"
            "e, \x87"
            "a va");
  EXPECT_EQ(grusse.missing, 0u);
  EXPECT_EQ(CpToUtf8(850, grusse.text).text, "Grüße, ça va");

  // All 256 bytes must survive the trip to UTF-8 and back unchanged in both pages.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (USHORT cp : {CP_437, CP_850}) {
    const CpText utf8 = CpToUtf8(cp, all);
    ASSERT_EQ(utf8.error, DosError::None);
    const CpText back = Utf8ToCp(cp, utf8.text);
    ASSERT_EQ(back.error, DosError::None) << cp;
    EXPECT_EQ(back.text, all) << cp;
  }

  // Fail stops at the first €, at byte offset 1 after "a". Replace writes '_' for each missing
  // character, counts 2 and keeps the first offset. Skip drops the character.
  const CpText failed = Utf8ToCp(850, "a€b€");
  EXPECT_EQ(failed.error, DosError::NotInCodePage);
  EXPECT_EQ(failed.offset, 1u);
  const CpText replaced = Utf8ToCp(850, "a€b€", Unmapped::Replace, '_');
  EXPECT_EQ(replaced.error, DosError::None);
  EXPECT_EQ(replaced.text, "a_b_");
  EXPECT_EQ(replaced.missing, 2u) << "missing characters are told even when replaced";
  EXPECT_EQ(replaced.offset, 1u);
  const CpText skipped = Utf8ToCp(437, "x×y", Unmapped::Skip);
  EXPECT_EQ(skipped.text, "xy");
  EXPECT_EQ(skipped.missing, 1u);
  EXPECT_EQ(Utf8ToCp(1252, "a").error, DosError::InvalidParameter);
  EXPECT_EQ(CpToUtf8(1252, "a").error, DosError::InvalidParameter);
}

// Every malformed input gives InvalidUtf8 under every policy, with the offset at the start of the
// bad sequence. For example, two é take bytes 0 to 3, so the lone 0xE9 is at offset 4.
TEST(CodePage, InvalidUtf8IsReportedNotGuessed) {
  struct Case {
    std::string input;
    std::size_t offset;
  } const cases[] = {
      {"ab\xC3", 2},                // truncated two-byte sequence
      {"\xC3(", 0},                 // lead without continuation
      {"x\x80", 1},                 // lone continuation byte
      {"\xC0\xAF", 0},              // overlong '/'
      {"\xE0\x80\xAF", 0},          // overlong three-byte form
      {"a\xED\xA0\x80", 1},         // surrogate U+D800
      {"\xF4\x90\x80\x80", 0},      // above U+10FFFF
      {"ok\xFF", 2},                // never a UTF-8 byte
      {"\xE2\x82", 0},              // truncated euro sign
      {"\xC3\xA9\xC3\xA9\xE9", 4},  // Latin-1 byte after valid text
  };
  for (const Case& c : cases) {
    for (Unmapped policy : {Unmapped::Fail, Unmapped::Replace, Unmapped::Skip}) {
      const CpText r = Utf8ToCp(850, c.input, policy);
      EXPECT_EQ(r.error, DosError::InvalidUtf8) << testing::PrintToString(c.input);
      EXPECT_EQ(r.offset, c.offset) << testing::PrintToString(c.input);
    }
  }
  std::size_t pos = 0;
  char32_t u = 0;
  // A four-byte sequence decodes to U+1F600 and moves pos past all four bytes.
  ASSERT_TRUE(DecodeUtf8("\xF0\x9F\x98\x80", &pos, &u));
  EXPECT_EQ(u, 0x1F600u);
  EXPECT_EQ(pos, 4u);
}

// Typographic apostrophes are the apostrophe wherever text comes in; the keyboard table's
// exact conversion still tells them apart.
TEST(CodePage, TypographicApostrophesReadAsTheApostrophe) {
  for (USHORT cp : {CP_437, CP_850}) {
    for (char32_t u : {U'\u2019', U'\u2018', U'\u02BC'}) {
      UCHAR b = 0;
      // The lenient conversion maps all three apostrophe forms to '\''. The exact one refuses
      // them.
      EXPECT_TRUE(UnicodeToCp(cp, u, &b)) << cp << " " << static_cast<unsigned>(u);
      EXPECT_EQ(b, '\'');
      EXPECT_FALSE(UnicodeToCpExact(cp, u, &b)) << static_cast<unsigned>(u);
    }
  }
  const CpText text = Utf8ToCp(850, "I’ve O’Brien ‘tis");
  EXPECT_EQ(text.error, DosError::None);
  EXPECT_EQ(text.text, "I've O'Brien 'tis");
}

// For splitting into words: a letter the code page lacks stays in its word (as the
// stand-in byte); a dash, a quotation mark or a symbol separates words.
TEST(CodePage, ForeignLettersStayInTheirWord) {
  struct Case {
    char32_t u;
    bool letter;
  } const cases[] = {
      {U'\u0152', true},  {U'\u0142', true},  {U'\u03B1', true},   {U'\u0416', true},
      {U'\u4E2D', true},  {U'\u0301', true},  {U'\uFB01', true},
      {U'\u2014', false}, {U'\u201C', false}, {U'\u2026', false},  {U'\u20AC', false},
      {U'\u00A0', false}, {U'\U0001F600', false}, {U'\u3002', false}, {U'\uFFFD', false},
      {U'\u00D7', false}, {U'\u00C0', true},  {'a', false},
  };
  // Holds for the non-ASCII letters and combining marks in the table. It does not hold for
  // punctuation, symbols, spaces or the ASCII 'a'.
  for (const Case& c : cases) EXPECT_EQ(IsForeignLetter(c.u), c.letter) << std::hex << static_cast<unsigned>(c.u);
  EXPECT_EQ(UnicodeToCpWordByte(850, U'\u0152'), kForeignLetter);
  EXPECT_EQ(UnicodeToCpWordByte(850, U'\u2014'), ' ');
  EXPECT_EQ(UnicodeToCpWordByte(850, U'\u2019'), '\'');
  EXPECT_EQ(UnicodeToCpWordByte(437, U'\u00C0'), kForeignLetter) << "À is missing from 437 only";
  EXPECT_EQ(UnicodeToCpWordByte(850, U'\u00C0'), 0xB7);

  const CpText words = Utf8ToCp(850, "Œuvre—café “don’t”", Unmapped::Words);
  EXPECT_EQ(words.error, DosError::None);
  // The length 18 is given because the expected text begins with a zero byte. Œ, the dash and both
  // curly quotes count as 4 missing, and ’ becomes the apostrophe without being counted.
  EXPECT_EQ(words.text, std::string("\0uvre caf\x82  don't ", 18));
  EXPECT_EQ(words.missing, 4u);

  // In place: the same text, over the input.
  std::string inPlace = "Œuvre—café “don’t”";
  // Writes the converted text over the input string, and the result must equal the copying
  // conversion above.
  const CpText r = Utf8ToCpInPlace(850, inPlace, Unmapped::Words);
  EXPECT_EQ(r.error, DosError::None);
  EXPECT_EQ(r.missing, 4u);
  EXPECT_EQ(inPlace, words.text);
}

}  // namespace
