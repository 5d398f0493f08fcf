// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the sound server through its window, with a recording audio backend: the beep
// pattern of each type, WAV or beeps by the settings, each failure of loading with its
// text, failed plays falling back to one beep, settings changes, and the end of the thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "main/sound/sound.h"
#include "testing/tempdir.h"
#include "tests/sound/recordingbackend.h"

namespace orthovig {
namespace {

using namespace std::chrono_literals;
using platform::HWND_OBJECT;
using platform::HWND_TOP;
using platform::QMSG;
using sound_testing::AudioFaults;
using sound_testing::AudioRecorder;
using sound_testing::RecordedPlay;

// Counts UM_SOUNDREADY messages dispatched to the test's main window; global, so each test clears
// it before starting a server.
std::atomic<int> g_soundReady{0};
std::atomic<int> g_soundSilent{0};  // UM_SOUNDSILENT for the vulgar-word sound

MRESULT TestMainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == UM_SOUNDREADY) ++g_soundReady;
  // A UM_SOUNDSILENT for any other sound is not counted.
  if (msg == UM_SOUNDSILENT && mp1 == kVulgarSound) ++g_soundSilent;
  return platform::WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Polls every millisecond; once the limit passes with cond still false it returns false, so a cond
// that never holds costs the whole limit.
template <typename Cond>
bool WaitUntil(Cond cond, std::chrono::milliseconds limit = 5s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Reads the audio data the way the server reads it; a file that fails to open or a short read
// gives an empty vector, which SetUp rejects for wrong.wav.
std::vector<std::uint8_t> WavData(const std::string& path) {
  WavFile file;
  if (OpenWav(path.c_str(), &file, nullptr, nullptr) != SoundError::kOk) return {};
  std::vector<std::uint8_t> data(file.Header().ulAudioLengthInBytes);
  if (file.Read(data.data(), static_cast<ULONG>(data.size())) != static_cast<LONG>(data.size())) {
    return {};
  }
  return data;
}

std::vector<std::int16_t> Beeps(std::vector<BeepStep> steps) {
  // Expected samples for the steps, synthesized at kToneRate so they compare sample by sample with
  // a recorded tone play.
  return SynthesizeBeeps(steps, kToneRate);
}

const std::string kSoundDir = VIG_SOUND_DIR;
const std::vector<std::uint8_t>& WrongData() {
  // Read once per process and kept for every later test.
  static const auto data = WavData(kSoundDir + "/wrong.wav");
  return data;
}
const std::vector<std::uint8_t>& VulgarData() {
  static const auto data = WavData(kSoundDir + "/vulgar.wav");
  return data;
}

// The test thread plays the main window (it gets UM_SOUNDREADY) and the threads that post
// to the server. Requests are sent, so that each returns when the server has handled it.
class SoundServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The WAV data must be whole 16-bit samples for the byte comparisons of ExpectWav.
    ASSERT_EQ(WrongData().size() % 2, 0u);
    ASSERT_FALSE(WrongData().empty());
    hab_ = platform::WinInitialize(0);
    hmq_ = platform::WinCreateMsgQueue(hab_, 0);
    ASSERT_TRUE(platform::WinRegisterClass(hab_, "TestMain", TestMainProc, 0, 0));
    hwndMain_ = platform::WinCreateWindow(HWND_OBJECT, "TestMain", "", 0, 0, 0, 0, 0, 0,
                                          HWND_TOP, 0, nullptr, nullptr);
    ASSERT_NE(hwndMain_, 0u);
    // The counter outlives each test, so it starts from zero here.
    g_soundReady = 0;
    SetDefaultSettings(settings_.Record);
    SetWav(settings_.WrongWav, "wrong.wav");
    SetWav(settings_.VulgarWav, "vulgar.wav");
  }

  void TearDown() override {
    // A test that ended without stopping its server, for example after a failed assertion, has the
    // thread stopped here, while the message queue still exists.
    if (thread_.joinable()) {
      EXPECT_TRUE(Stop());
    }
    (void)platform::WinDestroyMsgQueue(hmq_);
    (void)platform::WinTerminate(hab_);
    // The callbacks of the setup capture this fixture, so the setup is cleared before the fixture
    // dies.
    SetSoundServerSetup({});
  }

  static void SetWav(char (&buffer)[kWavNameSize], const std::string& name) {
    // Zero-fills, then copies at most kWavNameSize - 1 bytes, so the name is always terminated and
    // a longer one is cut.
    std::memset(buffer, 0, kWavNameSize);
    std::memcpy(buffer, name.data(), std::min<std::size_t>(name.size(), kWavNameSize - 1));
  }

  // Starts the server with the recorder's backends (or the given ones) and waits for its
  // window.
  void Start(AudioBackendFactory backends = {}) {
    SoundServerSetup setup;
    setup.settings = &settings_;
    setup.hwndMain = hwndMain_;
    setup.soundFolder = kSoundDir;
    // An empty factory is replaced by the recorder's, so every play of the test lands in
    // recorder_.
    setup.backends = backends ? std::move(backends) : recorder_->Factory();
    setup.bell = [this](ULONG f, ULONG ms) {
      std::lock_guard lock(mutex_);
      bells_.push_back({f, ms});
      // bellRings_ is read at each ring, so a test can change the answer between requests.
      return bellRings_;
    };
    setup.showMessageBox = [this](const char* title, const char* text) {
      std::lock_guard lock(mutex_);
      EXPECT_STREQ(title, "Orthovigil Sound Error");
      boxes_.push_back(text);
    };
    setup.trace = [this](const char* line) {
      std::lock_guard lock(mutex_);
      traces_.push_back(line);
    };
    SetSoundServerSetup(std::move(setup));
    std::promise<void> done;
    ended_ = done.get_future();
    thread_ = std::thread([p = std::move(done)]() mutable {
      SoundThread(nullptr);
      p.set_value();
    });
    ASSERT_TRUE(WaitUntil([] { return HwndSoundServer.load() != 0; }));
    // The window is known from the start of its creation; a sent message is handled only
    // once creation (loading the sounds) is over and the thread waits for messages.
    Send(platform::WM_NULL);
  }

  // Asks the server to end and waits for its thread; false when it does not end in time.
  bool Stop() {
    (void)platform::WinPostMsg(HwndSoundServer.load(), UM_SOUNDQUIT, 0, 0);
    // On timeout the thread is detached, since destroying a joinable std::thread calls
    // std::terminate; the false result fails the test instead.
    if (ended_.wait_for(5s) != std::future_status::ready) {
      thread_.detach();
      return false;
    }
    thread_.join();
    return true;
  }

  void Send(ULONG msg, USHORT mp1 = 0) {
    // A failed assertion here returns from Send only; the calling test goes on and fails later.
    ASSERT_NE(HwndSoundServer.load(), 0u);
    (void)platform::WinSendMsg(HwndSoundServer.load(), msg, mp1, 0);
  }

  // UM_SOUNDREADY messages that reached the main window so far.
  int SoundReady() {
    QMSG qmsg;
    // UM_SOUNDREADY arrives posted in this thread's queue, so it is dispatched here before the
    // count is read.
    while (platform::WinPeekMsg(hab_, &qmsg, 0, 0, 0, platform::PM_REMOVE)) {
      (void)platform::WinDispatchMsg(hab_, &qmsg);
    }
    return g_soundReady;
  }

  // Sound plays recorded since the last call.
  std::vector<RecordedPlay> NewPlays() {
    std::vector<RecordedPlay> all = recorder_->Plays();
    // seen_ counts the plays already returned: with 3 recorded and seen_ 2, only the third is
    // returned and seen_ becomes 3.
    std::vector<RecordedPlay> fresh(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }

  // Expects exactly one new play: the beeps of steps, or the WAV data.
  void ExpectBeeps(const std::vector<BeepStep>& steps) {
    const auto plays = NewPlays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].use, AudioUse::kTone);
    EXPECT_EQ(plays[0].Samples16(), Beeps(steps));
  }
  void ExpectWav(const std::vector<std::uint8_t>& data) {
    const auto plays = NewPlays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].use, AudioUse::kWave);
    EXPECT_EQ(plays[0].format, (PcmFormat{22050, 1, 16}));
    EXPECT_TRUE(plays[0].bytes == data) << "the file's samples, whole";
  }

  std::vector<std::string> Boxes() {
    std::lock_guard lock(mutex_);
    return boxes_;
  }
  std::vector<std::string> Traces() {
    std::lock_guard lock(mutex_);
    return traces_;
  }

  HAB hab_ = 0;
  HMQ hmq_ = 0;
  HWND hwndMain_ = 0;
  Settings settings_;
  std::shared_ptr<AudioRecorder> recorder_ = std::make_shared<AudioRecorder>();
  std::thread thread_;
  std::future<void> ended_;
  std::size_t seen_ = 0;
  std::mutex mutex_;
  std::vector<BeepStep> bells_;
  bool bellRings_ = true;  // what the desktop bell answers
  std::vector<std::string> boxes_;
  std::vector<std::string> traces_;
};

// The pattern the default settings give: 1000 Hz for 80 ms, 50 ms of silence, 2200 Hz for 80 ms.
const std::vector<BeepStep> kCustom{{1000, 80}, {0, 50}, {2200, 80}};

TEST_F(SoundServerTest, EachBeepTypeSoundsItsPatternForBothSounds) {
  const struct {
    const char* what;
    USHORT type, f1, d1, pause, f2, d2;
    std::vector<BeepStep> expected;
  } cases[] = {
      {"Custom", 0, 1000, 80, 50, 2200, 80, kCustom},
      {"Warning ignores the custom values", 1, 1000, 80, 50, 2200, 80,
       {{SV_WARNINGFREQ, SV_WARNINGDURATION}}},
      {"Note ignores the custom values", 2, 1000, 80, 50, 2200, 80,
       {{SV_NOTEFREQ, SV_NOTEDURATION}}},
      {"unknown type: the custom first beep alone", 9, 700, 60, 50, 900, 60, {{700, 60}}},
      {"second frequency 0: first beep and pause", 0, 1000, 80, 50, 0, 80,
       {{1000, 80}, {0, 50}}},
      {"second duration 0", 0, 1000, 80, 50, 2200, 0, {{1000, 80}, {0, 50}}},
      {"first duration 0: pause and second beep", 0, 1000, 0, 50, 2200, 80,
       {{0, 50}, {2200, 80}}},
      {"first frequency 0", 0, 0, 80, 0, 2200, 80, {{2200, 80}}},
      {"all zero: silence", 0, 0, 0, 0, 0, 0, {}},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsRecord& r = settings_.Record;
    r.usBeepType = c.type;
    r.usBeep1Freq = c.f1;
    r.usBeep1Duration = c.d1;
    r.usBeepPause = c.pause;
    r.usBeep2Freq = c.f2;
    r.usBeep2Duration = c.d2;
    // Sent before the sounds, so the server has taken the new record before it plays.
    Send(UM_SETTINGSCHANGED);
    for (USHORT sound : {kIncorrectSound, kVulgarSound}) {
      Send(UM_PLAYSOUND, sound);
      // For an all-silent pattern no play is recorded at all, not an empty one.
      if (c.expected.empty()) {
        EXPECT_TRUE(NewPlays().empty());
      } else {
        ExpectBeeps(c.expected);
      }
    }
  }
  // The tone backend loaded, so the desktop bell never rang.
  EXPECT_TRUE(bells_.empty());
  EXPECT_EQ(recorder_->LoadedNow(AudioUse::kWave), 0) << "no WAV library without fUseMMPM";
  // Only the start sent UM_SOUNDREADY; settings changes without fUseMMPM send none.
  EXPECT_EQ(SoundReady(), 1);
}

TEST_F(SoundServerTest, WavSoundsPlayOnlyWithUseMmpmWhateverBeepSays) {
  const struct {
    ULONG useMmpm;
    USHORT beep;
  } cases[] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "fUseMMPM " << c.useMmpm << " fBeep " << c.beep);
    settings_.Record.fUseMMPM = c.useMmpm;
    settings_.Record.fBeep = c.beep;
    g_soundReady = 0;
    Start();
    Send(UM_PLAYSOUND, kIncorrectSound);
    if (c.useMmpm) {
      ExpectWav(WrongData());
    } else {
      ExpectBeeps(kCustom);
    }
    Send(UM_PLAYSOUND, kVulgarSound);
    if (c.useMmpm) {
      ExpectWav(VulgarData());
    } else {
      ExpectBeeps(kCustom);  // the vulgar word always sounds
    }
    // With fUseMMPM a second UM_SOUNDREADY follows the loading of the WAV sounds.
    EXPECT_EQ(SoundReady(), c.useMmpm ? 2 : 1) << "again after loading the WAV sounds";
    ASSERT_TRUE(Stop());
  }
  EXPECT_TRUE(Traces().empty());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SoundServerTest, EachLoadingFailureIsTracedAndLeavesTheBeeps) {
  testing_support::TempDir dir;
  const std::string broken = dir.File("broken.wav").string();
  ASSERT_TRUE(testing_support::WriteFile(broken, "not a wav"));
  // A WAV whose data (a sparse file) is larger than a sound kept in memory may be.
  const std::string huge = dir.File("huge.wav").string();
  {
    std::string head = testing_support::ReadFile(kSoundDir + "/wrong.wav").substr(0, 44);
    // Offset 40 of the 44-byte header holds the data length; the file is then grown so its data
    // really exceeds kMaxWavBytes.
    head.replace(40, 4, std::string("\xF0\xFF\xFF\xFF", 4));
    ASSERT_TRUE(testing_support::WriteFile(huge, head));
    std::filesystem::resize_file(huge, 44 + kMaxWavBytes + 2);
  }
  const struct {
    const char* what;
    AudioFaults faults;
    const char* wrongWav;
    const char* trace;
    std::string box;
  } cases[] = {
      {"no library", {SoundError::kLibraryNotFound, false, false, false}, "wrong.wav",
       "MMPM DLLs not found", ""},
      {"a function missing", {SoundError::kProcNotFound, false, false, false}, "wrong.wav",
       "Failed to load an MMPM proc", ""},
      {"no device", {SoundError::kOk, true, false, false}, "wrong.wav", "No sound device found",
       ""},
      {"missing WAV", {}, "missing.wav", "Unable to read a wav file into memory",
       "Error opening missing.wav\nError Code = 2"},
      {"broken WAV", {}, broken.c_str(), "Unable to read a wav file into memory",
       "Error obtaining header info from " + broken + "\n May not be a vaild WAV file\n rc=-1"},
      {"WAV too large", {}, huge.c_str(), "Unable to read a wav file into memory",
       "Sound server error - The memory cannot be allocated for " + huge},
      {"device does not open", {SoundError::kOk, false, true, false}, "wrong.wav",
       "Unable to open sound device", ""},
  };
  settings_.Record.fUseMMPM = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The faults hit only kWave backends, so the tone backend still loads and the expected beeps
    // play.
    recorder_->SetFaults(AudioUse::kWave, c.faults);
    SetWav(settings_.WrongWav, c.wrongWav);
    traces_.clear();
    boxes_.clear();
    g_soundReady = 0;
    Start();
    // Each failure gives exactly one trace line; only the failures to read a WAV also show a box.
    EXPECT_EQ(Traces(), std::vector<std::string>{c.trace});
    EXPECT_EQ(Boxes(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    // Whatever the failure, the WAV backend ends up unloaded.
    EXPECT_EQ(recorder_->LoadedNow(AudioUse::kWave), 0) << "nothing stays loaded";
    Send(UM_PLAYSOUND, kIncorrectSound);
    ExpectBeeps(kCustom);
    EXPECT_EQ(SoundReady(), 1);
    ASSERT_TRUE(Stop());
  }
}

TEST_F(SoundServerTest, TheFirstBackendThatWorksIsUsed) {
  auto dead = std::make_shared<AudioRecorder>();
  dead->SetFaults(AudioUse::kWave, {SoundError::kLibraryNotFound, false, false, false});
  auto mute = std::make_shared<AudioRecorder>();
  mute->SetFaults(AudioUse::kWave, {SoundError::kOk, true, false, false});
  settings_.Record.fUseMMPM = 1;
  Start([dead, mute, this](AudioUse use) {
    AudioBackendList list;
    // Each factory returns a one-element list; its backend is moved into the combined list,
    // keeping the order dead, mute, recorder_.
    for (auto& r : {dead, mute, recorder_}) list.push_back(std::move(r->Factory()(use)[0]));
    return list;
  });
  Send(UM_PLAYSOUND, kIncorrectSound);
  ExpectWav(WrongData());
  // The mute backend was loaded, then unloaded once it reported no device.
  EXPECT_EQ(mute->LoadedNow(AudioUse::kWave), 0);
  EXPECT_TRUE(Traces().empty());
}

TEST_F(SoundServerTest, WithoutADeviceTheBellRingsAndAVulgarWordNoOneHearsIsShown) {
  const struct {
    const char* what;
    bool bellRings;
    USHORT beepType, f1, d1;
    int silent;  // UM_SOUNDSILENT expected for one vulgar word and one misspelling
  } cases[] = {
      {"the desktop bell rings", true, 1, 0, 0, 0},
      {"no bell answers", false, 1, 0, 0, 1},
      {"a beep pattern of silence", true, 0, 0, 0, 1},
  };
  // No backend for any use: neither WAV nor beeps can play, and only the desktop bell is left.
  AudioBackendFactory none = [](AudioUse) { return std::vector<std::unique_ptr<AudioBackend>>{}; };
  Start(none);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_soundSilent = 0;
    bellRings_ = c.bellRings;
    settings_.Record.usBeepType = c.beepType;
    settings_.Record.usBeep1Freq = c.f1;
    settings_.Record.usBeep1Duration = c.d1;
    settings_.Record.usBeep2Duration = 0;
    settings_.Record.usBeepPause = 0;
    Send(UM_SETTINGSCHANGED);
    const std::size_t rungBefore = bells_.size();
    Send(UM_PLAYSOUND, kIncorrectSound);
    Send(UM_PLAYSOUND, kVulgarSound);
    (void)SoundReady();  // the main window's messages
    // One vulgar word and one misspelling are asked for each time, so at most one UM_SOUNDSILENT
    // is expected, and only when nothing was heard.
    EXPECT_EQ(g_soundSilent.load(), c.silent);
    // Only type 1 rings the bell here, once per sound: two sounds, two rings.
    EXPECT_EQ(bells_.size() - rungBefore, c.beepType == 1 ? 2u : 0u) << "the X bell, not a terminal";
  }
}

TEST_F(SoundServerTest, AWavThatIsNotPlayedGivesOneBeep) {
  settings_.Record.fUseMMPM = 1;
  Start();
  ASSERT_TRUE(NewPlays().empty());

  recorder_->SetFaults(AudioUse::kWave, {SoundError::kOk, false, true, false});
  Send(UM_PLAYSOUND, kIncorrectSound);
  // Open fails, so the WAV is not played and no box is shown.
  ExpectBeeps({{1000, 80}});  // the first beep only, though the type is Custom
  EXPECT_TRUE(Boxes().empty());

  recorder_->SetFaults(AudioUse::kWave, {SoundError::kOk, false, false, true});
  Send(UM_PLAYSOUND, kVulgarSound);
  ExpectBeeps({{1000, 80}});
  // A failed write shows a box joining the backend's ErrorText with the step that failed.
  EXPECT_EQ(Boxes(), std::vector<std::string>{"recording device failed\n from mci_play"});

  recorder_->SetFaults(AudioUse::kWave, {});
  // Sound 2 has no WAV, and gives the same single first beep.
  Send(UM_PLAYSOUND, 2);
  ExpectBeeps({{1000, 80}});
  Send(UM_PLAYSOUND, kIncorrectSound);
  ExpectWav(WrongData());  // the server stayed in WAV state
}

TEST_F(SoundServerTest, SettingsChangesLoadReloadAndReleaseTheWavSounds) {
  Start();
  settings_.Record.fUseMMPM = 1;
  Send(UM_SETTINGSCHANGED);
  EXPECT_EQ(recorder_->LoadedNow(AudioUse::kWave), 1);
  EXPECT_EQ(SoundReady(), 2);
  Send(UM_PLAYSOUND, kIncorrectSound);
  ExpectWav(WrongData());

  SCOPED_TRACE("a changed name takes effect");
  // A full path works as well as a name within the sound folder.
  SetWav(settings_.WrongWav, kSoundDir + "/vulgar.wav");
  Send(UM_SETTINGSCHANGED);
  Send(UM_PLAYSOUND, kIncorrectSound);
  ExpectWav(VulgarData());

  SCOPED_TRACE("a name that no longer reads: beeps");
  SetWav(settings_.WrongWav, "gone.wav");
  Send(UM_SETTINGSCHANGED);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error opening gone.wav\nError Code = 2"});
  // A failed reload releases the WAV backend as a whole.
  EXPECT_EQ(recorder_->LoadedNow(AudioUse::kWave), 0);
  Send(UM_PLAYSOUND, kIncorrectSound);
  ExpectBeeps(kCustom);

  SCOPED_TRACE("loaded again, then switched off");
  SetWav(settings_.WrongWav, "wrong.wav");
  Send(UM_SETTINGSCHANGED);
  Send(UM_PLAYSOUND, kIncorrectSound);
  ExpectWav(WrongData());
  settings_.Record.fUseMMPM = 0;
  // The new beep type takes effect in the same change: the Note pattern plays.
  settings_.Record.usBeepType = kBeepNote;
  Send(UM_SETTINGSCHANGED);
  EXPECT_EQ(recorder_->LoadedNow(AudioUse::kWave), 0);
  Send(UM_PLAYSOUND, kIncorrectSound);
  ExpectBeeps({{SV_NOTEFREQ, SV_NOTEDURATION}});
}

TEST_F(SoundServerTest, QuitPlaysWhatWaitsReleasesEverythingAndEndsTheThread) {
  settings_.Record.fUseMMPM = 1;
  Start();
  const HWND hwnd = HwndSoundServer.load();
  // Posted, not sent, so both requests wait in the queue ahead of the quit that Stop posts.
  ASSERT_TRUE(platform::WinPostMsg(hwnd, UM_PLAYSOUND, kIncorrectSound, 0));
  ASSERT_TRUE(platform::WinPostMsg(hwnd, UM_PLAYSOUND, 2, 0));  // a beep: tone library too
  ASSERT_TRUE(Stop());
  EXPECT_EQ(recorder_->Plays().size(), 2u) << "requests posted before the quit are played";
  EXPECT_EQ(HwndSoundServer.load(), 0u);
  EXPECT_FALSE(platform::WinIsWindow(hab_, hwnd));
  EXPECT_EQ(recorder_->LoadedNow(AudioUse::kWave), 0);
  EXPECT_EQ(recorder_->LoadedNow(AudioUse::kTone), 0);
  // The window is gone, so posting to its old handle fails.
  EXPECT_FALSE(platform::WinPostMsg(hwnd, UM_PLAYSOUND, kIncorrectSound, 0));
}

TEST(SoundServerSetupCheck, WithoutSettingsTheThreadEndsAtOnce) {
  std::vector<std::string> traces;
  SoundServerSetup setup;
  setup.trace = [&](const char* line) { traces.push_back(line); };
  SetSoundServerSetup(std::move(setup));
  // Without settings SoundThread returns at once, so the join does not wait.
  std::thread t(SoundThread, nullptr);
  t.join();
  EXPECT_EQ(traces, std::vector<std::string>{"Sound server: no settings given"});
  EXPECT_EQ(HwndSoundServer.load(), 0u);
  SetSoundServerSetup({});
}

}  // namespace
}  // namespace orthovig
