// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the system audio backends without sound hardware: ALSA plays into a file
// through its "file" plugin (configured for this process only), PulseAudio with no server
// reports no device, and a sound server with the system backends falls back from
// PulseAudio to ALSA for both its WAV sounds and its beeps.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "main/sound/sound.h"
#include "testing/tempdir.h"

namespace orthovig {
namespace {

using namespace std::chrono_literals;
using testing_support::ReadFile;
using testing_support::TempDir;

// The environment of this process for one test: ALSA's default device writes raw samples
// to a file, and PulseAudio's server is a socket nobody listens on. ALSA reads its
// configuration once per process, so every test of this file uses the same file name.
class SystemBackendsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const std::string conf = dir_->File("asound.conf").string();
    ASSERT_TRUE(testing_support::WriteFile(
        conf, "pcm.!default {\n type file\n slave.pcm \"null\"\n file \"" + Output() +
                  "\"\n format \"raw\"\n}\n"));
    ::setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + conf).c_str(), 1);
    ::setenv("PULSE_SERVER", ("unix:" + dir_->File("nobody-listens").string()).c_str(), 1);
  }
  static void TearDownTestSuite() {
    ::unsetenv("ALSA_CONFIG_PATH");
    ::unsetenv("PULSE_SERVER");
    delete dir_;
  }
  static std::string Output() { return dir_->File("alsa.raw").string(); }

  static TempDir* dir_;
};
TempDir* SystemBackendsTest::dir_ = nullptr;

TEST_F(SystemBackendsTest, AlsaPlaysTheSamplesItIsGiven) {
  auto alsa = MakeAlsaBackend();
  EXPECT_STREQ(alsa->Name(), "ALSA");
  EXPECT_EQ(alsa->Open(PcmFormat{22050, 1, 16}), SoundError::kNotOpen) << "not loaded";
  ASSERT_EQ(alsa->Load(), SoundError::kOk) << "libasound.so.2 (scripts/setup installs it)";
  EXPECT_TRUE(alsa->IsLoaded());
  ASSERT_EQ(alsa->QueryDeviceExists(), SoundError::kOk);
  const struct {
    PcmFormat format;
    std::string bytes;
  } cases[] = {
      {{22050, 1, 16}, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
      {{8000, 2, 8}, std::string("\x80\x81\x7f\x80", 4)},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(alsa->Open(c.format), SoundError::kOk) << alsa->ErrorText();
    ASSERT_EQ(alsa->Write(c.bytes.data(), c.bytes.size()), SoundError::kOk);
    ASSERT_EQ(alsa->Drain(), SoundError::kOk);
    alsa->Close();
    EXPECT_EQ(ReadFile(Output()), c.bytes);
  }
  EXPECT_EQ(alsa->Open(PcmFormat{22050, 1, 24}), SoundError::kOpenFailed);
  EXPECT_EQ(alsa->Write("x", 1), SoundError::kNotOpen);
  alsa->Unload();
  EXPECT_FALSE(alsa->IsLoaded());
}

TEST_F(SystemBackendsTest, PulseAudioWithoutAServerHasNoDevice) {
  auto pulse = MakePulseSimpleBackend();
  EXPECT_STREQ(pulse->Name(), "PulseAudio");
  ASSERT_EQ(pulse->Load(), SoundError::kOk) << "libpulse-simple.so.0 (scripts/setup installs it)";
  EXPECT_EQ(pulse->QueryDeviceExists(), SoundError::kNoDevice);
  EXPECT_EQ(pulse->Open(PcmFormat{22050, 1, 16}), SoundError::kOpenFailed);
  EXPECT_FALSE(pulse->ErrorText().empty()) << "the library says why";
  EXPECT_EQ(pulse->Drain(), SoundError::kNotOpen);
}

TEST_F(SystemBackendsTest, TheServerFallsBackFromPulseAudioToAlsa) {
  Settings settings;
  SetDefaultSettings(settings.Record);
  settings.Record.fUseMMPM = 1;
  std::strcpy(settings.WrongWav, "wrong.wav");
  std::strcpy(settings.VulgarWav, "vulgar.wav");
  std::vector<std::string> said;
  SoundServerSetup setup;
  setup.settings = &settings;
  setup.soundFolder = VIG_SOUND_DIR;
  setup.trace = [&](const char* line) { said.push_back(line); };
  setup.showMessageBox = [&](const char*, const char* text) { said.push_back(text); };
  setup.bell = [&](ULONG, ULONG) {
    said.push_back("bell");
    return true;
  };
  SetSoundServerSetup(std::move(setup));
  std::promise<void> done;
  std::future<void> ended = done.get_future();
  std::thread thread([p = std::move(done)]() mutable {
    SoundThread(nullptr);
    p.set_value();
  });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (HwndSoundServer.load() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_NE(HwndSoundServer.load(), 0u);

  (void)platform::WinSendMsg(HwndSoundServer.load(), UM_PLAYSOUND, kIncorrectSound, 0);
  const std::string wav = ReadFile(std::string(VIG_SOUND_DIR) + "/wrong.wav");
  EXPECT_EQ(ReadFile(Output()), wav.substr(44)) << "the samples of wrong.wav";

  (void)platform::WinSendMsg(HwndSoundServer.load(), UM_PLAYSOUND, 2, 0);  // fallback beep
  const BeepStep beep{1000, 80};
  const std::vector<std::int16_t> samples = SynthesizeBeeps(std::span(&beep, 1));
  EXPECT_EQ(ReadFile(Output()),
            std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2));

  (void)platform::WinPostMsg(HwndSoundServer.load(), UM_SOUNDQUIT, 0, 0);
  ASSERT_EQ(ended.wait_for(10s), std::future_status::ready);
  thread.join();
  SetSoundServerSetup({});
  EXPECT_TRUE(said.empty()) << said.front();
}

}  // namespace
}  // namespace orthovig
