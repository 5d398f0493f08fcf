// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the WAV reader: good files of each supported layout and with the oddities real
// files have, every kind of broken header with the text the user sees, files that do not
// open (missing, folder, pipe), reading the samples, and relative names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "main/sound/sound.h"
#include "testing/tempdir.h"

namespace orthovig {
namespace {

using testing_support::TempDir;

// Writes the low byte first, which is the little-endian order a RIFF file uses.
void Put16(std::string& b, unsigned v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
// Writes the low half first, giving four little-endian bytes.
void Put32(std::string& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Writes id, declared size, then body. A pad byte is added only when the body is odd and the
// declared size is the real one, so chunks with a false size are written unpadded.
std::string Chunk(const char* id, const std::string& body, std::uint32_t size) {
  std::string b = id;
  Put32(b, size);
  b += body;
  if (body.size() % 2 == 1 && size == body.size()) b += '\0';
  return b;
}
std::string Chunk(const char* id, const std::string& body) {
  return Chunk(id, body, static_cast<std::uint32_t>(body.size()));
}
// A 16-byte PCM format block. For example, 2 channels of 8 bits at 8000 Hz give a byte rate of
// 16000 and a block align of 2.
std::string Fmt(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits) {
  std::string b;
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, rate * channels * bits / 8);
  Put16(b, channels * bits / 8);
  Put16(b, bits);
  return b;
}
// An extensible format block whose sub-format starts with the given tag.
std::string FmtExtensible(unsigned subTag) {
  // Always mono, 22050 Hz, 16 bits. Only the sub-format tag changes between cases.
  std::string b = Fmt(0xFFFE, 1, 22050, 16);
  // 22 = 2 valid-bits bytes + 4 mask bytes + 16 GUID bytes.
  Put16(b, 22);      // extension size
  Put16(b, 16);      // valid bits
  Put32(b, 0x4);     // channel mask
  Put16(b, subTag);  // sub-format GUID
  // The 14 constant bytes complete the 16-byte GUID after the 2-byte tag.
  b += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  return b;
}
// The RIFF size counts the four bytes of "WAVE" plus all chunks, but not the 8-byte RIFF header.
std::string Riff(const std::string& chunks) {
  std::string b = "RIFF";
  Put32(b, static_cast<std::uint32_t>(4 + chunks.size()));
  return b + "WAVE" + chunks;
}
// Eight distinct bytes, so a read can be compared byte by byte with what was written.
const std::string kSamples = std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);

class WavFileTest : public ::testing::Test {
 protected:
  // Routes every sound error box into boxes_, checks its title, and takes mutex_ around each
  // change.
  void SetUp() override {
    SoundServerSetup setup;
    setup.showMessageBox = [this](const char* title, const char* text) {
      std::lock_guard lock(mutex_);
      EXPECT_STREQ(title, "Orthovigil Sound Error");
      boxes_.push_back(text);
    };
    SetSoundServerSetup(std::move(setup));
  }
  // Clears the hook so later tests do not report into this fixture.
  void TearDown() override { SetSoundServerSetup({}); }

  // Writes into the temporary folder and returns the full path. Reusing a name overwrites the
  // earlier file.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.File(name).string();
    EXPECT_TRUE(testing_support::WriteFile(path, bytes));
    return path;
  }
  std::vector<std::string> Boxes() {
    std::lock_guard lock(mutex_);
    return boxes_;
  }

  TempDir dir_;
  std::mutex mutex_;
  std::vector<std::string> boxes_;
};

struct GoodCase {
  const char* what;
  std::string bytes;
  ULONG length;  // expected audio bytes
  ULONG rate;
  USHORT channels;
  USHORT bits;
};

// Expected lengths follow the layout. The LIST body "abc" gets a pad byte, and sizes of 0xFFFFFFFF
// or 1000 still give the 8 bytes that are present. In the partial-frame case, 7 bytes of 16-bit
// stereo hold one 4-byte frame, so 4 is expected.
TEST_F(WavFileTest, ReadsGoodFilesOfEachLayoutAndOddity) {
  const GoodCase cases[] = {
      {"16-bit mono", Riff(Chunk("fmt ", Fmt(1, 1, 22050, 16)) + Chunk("data", kSamples)), 8,
       22050, 1, 16},
      {"8-bit stereo", Riff(Chunk("fmt ", Fmt(1, 2, 8000, 8)) + Chunk("data", kSamples)), 8,
       8000, 2, 8},
      {"extensible PCM", Riff(Chunk("fmt ", FmtExtensible(1)) + Chunk("data", kSamples)), 8,
       22050, 1, 16},
      {"odd chunk with padding before fmt",
       Riff(Chunk("LIST", "abc") + Chunk("fmt ", Fmt(1, 1, 44100, 16)) + Chunk("data", kSamples)),
       8, 44100, 1, 16},
      {"data before fmt", Riff(Chunk("data", kSamples) + Chunk("fmt ", Fmt(1, 1, 48000, 16))), 8,
       48000, 1, 16},
      {"streamed: RIFF and data sizes unknown",
       "RIFF\xFF\xFF\xFF\xFFWAVE" + Chunk("fmt ", Fmt(1, 1, 22050, 16)) +
           Chunk("data", kSamples, 0xFFFFFFFF),
       8, 22050, 1, 16},
      {"data cut short by the end of the file",
       Riff(Chunk("fmt ", Fmt(1, 1, 22050, 16)) + Chunk("data", kSamples, 1000)), 8, 22050, 1,
       16},
      {"partial last frame", Riff(Chunk("fmt ", Fmt(1, 2, 22050, 16)) + Chunk("data", kSamples.substr(0, 7))),
       4, 22050, 2, 16},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("good.wav", c.bytes);
    WavFile file;
    ASSERT_EQ(GetWavHeader(path.c_str(), &file), SoundError::kOk);
    EXPECT_EQ(file.Header().ulAudioLengthInBytes, c.length);
    EXPECT_EQ(file.Header().ulSamplesPerSec, c.rate);
    EXPECT_EQ(file.Header().usChannels, c.channels);
    EXPECT_EQ(file.Header().usBitsPerSample, c.bits);
    // The buffer is 4 bytes longer than the data, to show that Read stops at the data's end. The
    // '?' fill marks anything it does not write.
    std::string data(c.length + 4, '?');
    ASSERT_EQ(file.Read(data.data(), c.length + 4), static_cast<LONG>(c.length));
    EXPECT_EQ(data.substr(0, c.length), kSamples.substr(0, c.length));
    // A second read at the end of the data returns 0.
    EXPECT_EQ(file.Read(data.data(), 4), 0) << "nothing after the data";
    EXPECT_EQ(file.Close(), 0);
    // A null file pointer asks only for the header check.
    EXPECT_EQ(GetWavHeader(path.c_str(), nullptr), SoundError::kOk) << "check only";
  }
  // A good file never shows a box.
  EXPECT_TRUE(Boxes().empty());
}

struct BrokenCase {
  const char* what;
  std::string bytes;
  int rc;
};

// The expected rc groups failures: -1 for the RIFF/WAVE container, -2 for a missing or short fmt
// chunk, -3 for non-PCM formats, -4 for unsupported bits, channels or rate, and -5 for data with
// no whole frame.
TEST_F(WavFileTest, BrokenHeadersShowTheHeaderTextWithTheirCode) {
  const std::string fmt16 = Chunk("fmt ", Fmt(1, 1, 22050, 16));
  const BrokenCase cases[] = {
      {"empty file", "", -1},
      {"text file", "hello, this is not a sound at all", -1},
      {"big-endian RIFX", "RIFX" + Riff(fmt16).substr(4), -1},
      {"RIFF but not WAVE", "RIFF\x10\0\0\0AVI " + fmt16, -1},
      {"no fmt chunk", Riff(Chunk("data", kSamples)), -2},
      {"fmt chunk too small", Riff(Chunk("fmt ", Fmt(1, 1, 22050, 16).substr(0, 14)) +
                                   Chunk("data", kSamples)), -2},
      {"fmt chunk cut by the end of the file", Riff(Chunk("fmt ", "", 16)), -2},
      {"ADPCM", Riff(Chunk("fmt ", Fmt(2, 1, 22050, 4)) + Chunk("data", kSamples)), -3},
      {"extensible, float", Riff(Chunk("fmt ", FmtExtensible(3)) + Chunk("data", kSamples)), -3},
      {"24-bit", Riff(Chunk("fmt ", Fmt(1, 1, 22050, 24)) + Chunk("data", kSamples)), -4},
      {"three channels", Riff(Chunk("fmt ", Fmt(1, 3, 22050, 16)) + Chunk("data", kSamples)), -4},
      {"rate 500", Riff(Chunk("fmt ", Fmt(1, 1, 500, 16)) + Chunk("data", kSamples)), -4},
      {"no data chunk", Riff(fmt16), -5},
      {"empty data", Riff(fmt16 + Chunk("data", "")), -5},
      {"less than one frame", Riff(fmt16 + Chunk("data", "x")), -5},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied per case, so each file must show exactly one box.
    boxes_.clear();
    const std::string path = Write("broken.wav", c.bytes);
    WavFile file;
    EXPECT_EQ(GetWavHeader(path.c_str(), &file), SoundError::kNotWav);
    // A header that fails leaves the WavFile closed.
    EXPECT_FALSE(file.IsOpen());
    ASSERT_EQ(Boxes().size(), 1u);
    // The text is compared exactly, spelling included, with the rc appended last.
    EXPECT_EQ(Boxes()[0], "Error obtaining header info from " + path +
                              "\n May not be a vaild WAV file\n rc=" + std::to_string(c.rc));
  }
}

// Expected codes from the table: 2 for a missing file, a missing folder or an empty name; 3 when a
// path part is a plain file; 6539 for a folder or pipe; 6526 for a 5000-character name. Codes with
// a known name get it on a third line.
TEST_F(WavFileTest, FilesThatDoNotOpenShowTheOpenTextWithTheirCode) {
  const std::string folder = dir_.File("folder").string();
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string fifo = dir_.File("pipe.wav").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // must be refused, not waited on
  const std::string plain = Write("plain", "x");
  const struct {
    std::string name;
    std::string text;
  } cases[] = {
      {dir_.File("missing.wav").string(),
       "Error opening " + dir_.File("missing.wav").string() + "\nError Code = 2"},
      {dir_.File("nofolder/x.wav").string(),
       "Error opening " + dir_.File("nofolder/x.wav").string() + "\nError Code = 2"},
      {plain + "/x.wav", "Error opening " + plain + "/x.wav\nError Code = 3"},
      {"", "Error opening \nError Code = 2"},
      {folder, "Error opening " + folder + "\nError Code = 6539\n MMIOERR_INVALID_FILE"},
      {fifo, "Error opening " + fifo + "\nError Code = 6539\n MMIOERR_INVALID_FILE"},
      {std::string(5000, 'n'),
       "Error opening " + std::string(5000, 'n') + "\nError Code = 6526\n MMIOERR_INVALID_FILENAME"},
  };
  for (const auto& c : cases) {
    // Only 80 characters go into the trace, so the 5000-character name does not flood the output.
    SCOPED_TRACE(c.name.substr(0, 80));
    boxes_.clear();
    EXPECT_EQ(GetWavHeader(c.name.c_str(), nullptr), SoundError::kFileOpenFailed);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], c.text);
  }
}

// Names exist only from 6501 to 6554; the numbers just outside give nullptr.
TEST(WavFileNames, MmioErrorNamesCoverTheirRangeOnly) {
  EXPECT_EQ(MmioErrorName(6500), nullptr);
  EXPECT_STREQ(MmioErrorName(6501), "MMIOERR_UNBUFFERED");
  EXPECT_STREQ(MmioErrorName(6534), "MMIOERR_OUTOFMEMORY");
  EXPECT_STREQ(MmioErrorName(6552), "MMIOERR_ACCESS_DENIED");
  EXPECT_STREQ(MmioErrorName(6554), "MMIOERR_INVALID_ITEM_FLAG");
  EXPECT_EQ(MmioErrorName(6555), nullptr);
  EXPECT_EQ(WavOpenErrorText("a.wav", 6552), "Error opening a.wav\nError Code = 6552\n MMIOERR_ACCESS_DENIED");
}

TEST_F(WavFileTest, RelativeNamesAreLookedUpInTheSoundFolderAndShownAsGiven) {
  // Writes chime.wav into the folder that is then set as the sound folder.
  Write("chime.wav", Riff(Chunk("fmt ", Fmt(1, 1, 22050, 16)) + Chunk("data", kSamples)));
  SoundServerSetup setup;
  setup.soundFolder = dir_.Path().string();
  // Replaces the fixture's hook for this test, without the title check.
  setup.showMessageBox = [this](const char*, const char* text) { boxes_.push_back(text); };
  SetSoundServerSetup(std::move(setup));
  // A relative name is joined to the sound folder, while an absolute name is returned unchanged.
  EXPECT_EQ(ResolveSoundFile("chime.wav"), dir_.File("chime.wav").string());
  EXPECT_EQ(ResolveSoundFile("/abs/x.wav"), "/abs/x.wav");
  EXPECT_EQ(GetWavHeader("chime.wav", nullptr), SoundError::kOk);
  EXPECT_EQ(GetWavHeader("nothere.wav", nullptr), SoundError::kFileOpenFailed);
  ASSERT_EQ(Boxes().size(), 1u);
  // The box shows the name as the caller gave it, not the resolved path.
  EXPECT_EQ(Boxes()[0], "Error opening nothere.wav\nError Code = 2");
}

TEST(ShippedSounds, AreShortMonoPcmThatStartAndEndInSilence) {
  for (const char* name : {"wrong.wav", "vulgar.wav"}) {
    SCOPED_TRACE(name);
    WavFile file;
    // Opens the shipped files from VIG_SOUND_DIR, not from the temporary folder.
    ASSERT_EQ(OpenWav((std::string(VIG_SOUND_DIR) + "/" + name).c_str(), &file, nullptr, nullptr),
              SoundError::kOk);
    const WavHeader& h = file.Header();
    EXPECT_EQ(h.ulSamplesPerSec, 22050u);
    EXPECT_EQ(h.usChannels, 1u);
    EXPECT_EQ(h.usBitsPerSample, 16u);
    // 22050 * 2 * 4 / 10 = 17640 bytes, which is 0.4 s of mono 16-bit audio.
    EXPECT_LT(h.ulAudioLengthInBytes, 22050u * 2 * 4 / 10) << "under 0.4 s";
    // Two bytes per mono 16-bit sample.
    std::vector<std::int16_t> s(h.ulAudioLengthInBytes / 2);
    ASSERT_EQ(file.Read(s.data(), h.ulAudioLengthInBytes), static_cast<LONG>(h.ulAudioLengthInBytes));
    int peak = 0;
    for (std::int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    // The peak must lie between 8000 and 30000: loud enough to hear, with headroom below full
    // scale.
    EXPECT_GT(peak, 8000) << "audible";
    EXPECT_LT(peak, 30000) << "headroom, no clipping";
    EXPECT_EQ(s.front(), 0);
    EXPECT_EQ(s.back(), 0);
  }
}

}  // namespace
}  // namespace orthovig
