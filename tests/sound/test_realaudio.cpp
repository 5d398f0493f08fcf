// SPDX-License-Identifier: GPL-3.0-or-later
// The sound server through real audio: a private PulseAudio server with a null sink is
// started for the test, its monitor is recorded with parec while the server plays
// "wrong.wav" and a 1000 Hz beep through the PulseAudio backend, and the recording must
// hold the chime and the beep at their pitches.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "main/sound/sound.h"
#include "testing/tempdir.h"

extern char** environ;

namespace orthovig {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr ULONG kRate = 48000;  // the null sink's rate, and the recording's

template <typename Cond>
bool WaitUntil(Cond cond, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A child process started from an argument vector, with standard output and error sent
// to files; ended (SIGTERM, then SIGKILL) and reaped when the object dies.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& env,
        const fs::path& out, const fs::path& err) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { End(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  [[nodiscard]] bool Started() const { return pid_ > 0; }
  // True while the process runs (it is reaped once it has ended).
  [[nodiscard]] bool Running() {
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }
  // Ends the process: SIGTERM, and SIGKILL when it has not ended within two seconds.
  void End() {
    if (!Running()) return;
    ::kill(pid_, SIGTERM);
    if (!WaitUntil([this] { return !Running(); }, 2s)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
};

std::uintmax_t FileSize(const fs::path& p) {
  std::error_code ec;
  const auto n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

// A stretch of the recording with sound in it, in samples.
struct Burst {
  std::size_t begin;
  std::size_t end;
};

// Stretches whose 10 ms windows hold sound, joining gaps shorter than 100 ms.
std::vector<Burst> Bursts(const std::vector<std::int16_t>& s) {
  const std::size_t win = kRate / 100;
  std::vector<Burst> out;
  for (std::size_t w = 0; w + win <= s.size(); w += win) {
    double sum = 0;
    for (std::size_t i = w; i < w + win; ++i) sum += static_cast<double>(s[i]) * s[i];
    if (std::sqrt(sum / win) < 150) continue;
    if (!out.empty() && w - out.back().end < kRate / 10) {
      out.back().end = w + win;
    } else {
      out.push_back({w, w + win});
    }
  }
  return out;
}

// The frequency (1 Hz steps from 100 to 5000 Hz) with the most energy in the stretch.
double DominantFrequency(const std::vector<std::int16_t>& s, Burst b) {
  double best = 0, bestFreq = 0;
  for (int f = 100; f <= 5000; ++f) {
    const double w = 2 * std::numbers::pi * f / kRate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = b.begin; i < b.end; ++i) {
      const double v = s[i] + coeff * s1 - s2;
      s2 = s1;
      s1 = v;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    if (power > best) {
      best = power;
      bestFreq = f;
    }
  }
  return bestFreq;
}

TEST(RealAudio, WavAndBeepReachAPulseAudioServer) {
  testing_support::TempDir dir;
  const fs::path run = dir.File("run");
  fs::create_directories(run / "pulse");
  fs::create_directories(dir.File("config"));
  ::chmod(run.c_str(), 0700);
  const std::string socket = (run / "native").string();
  ASSERT_LT(socket.size(), 100u) << "a socket path must fit its address";
  const char* path = std::getenv("PATH");
  const std::vector<std::string> env{
      std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
      "HOME=" + dir.Path().string(),
      "XDG_RUNTIME_DIR=" + run.string(),
      "XDG_CONFIG_HOME=" + dir.File("config").string(),
      "PULSE_RUNTIME_PATH=" + (run / "pulse").string(),
      "PULSE_STATE_PATH=" + dir.File("state").string(),
  };

  // The server: no configuration script, one null sink, a socket that needs no cookie.
  // As root it warns that it is meant for users, and runs.
  Child server({"pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1",
                "--use-pid-file=no", "--disable-shm=yes", "--realtime=no",
                "--high-priority=no", "--no-cpu-limit", "--log-target=stderr",
                "-L", "module-null-sink sink_name=vigsink rate=48000 channels=1",
                "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1"},
               env, dir.File("pulse.out"), dir.File("pulse.err"));
  ASSERT_TRUE(server.Started()) << "pulseaudio could not be started (scripts/setup installs it)";
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket) || !server.Running(); }))
      << testing_support::ReadFile(dir.File("pulse.err"));
  ASSERT_TRUE(server.Running()) << testing_support::ReadFile(dir.File("pulse.err"));

  // The recorder: the sink's monitor as raw 16-bit mono. Once its file grows it is live
  // (the idle null sink hands out its first block after about two seconds).
  const fs::path recording = dir.File("rec.raw");
  Child recorder({"parec", "--server=unix:" + socket, "--device=vigsink.monitor", "--raw",
                  "--format=s16le", "--rate=48000", "--channels=1", "--latency-msec=20"},
                 env, recording, dir.File("parec.err"));
  ASSERT_TRUE(recorder.Started());
  ASSERT_TRUE(WaitUntil([&] { return FileSize(recording) >= kRate / 10 * 2 || !recorder.Running(); }))
      << testing_support::ReadFile(dir.File("parec.err"));
  ASSERT_TRUE(recorder.Running()) << testing_support::ReadFile(dir.File("parec.err"));

  // The sound server with the system's backends, WAV sounds on, and a 300 ms first beep.
  ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
  Settings settings;
  SetDefaultSettings(settings.Record);
  settings.Record.fUseMMPM = 1;
  settings.Record.usBeep1Duration = 300;
  std::strcpy(settings.WrongWav, "wrong.wav");
  std::strcpy(settings.VulgarWav, "vulgar.wav");
  std::mutex mutex;
  std::vector<std::string> said;
  SoundServerSetup setup;
  setup.settings = &settings;
  setup.soundFolder = VIG_SOUND_DIR;
  setup.trace = [&](const char* line) {
    std::lock_guard lock(mutex);
    said.push_back(line);
  };
  setup.showMessageBox = [&](const char*, const char* text) {
    std::lock_guard lock(mutex);
    said.push_back(text);
  };
  setup.bell = [&](ULONG, ULONG) {
    std::lock_guard lock(mutex);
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
  ASSERT_TRUE(WaitUntil([] { return HwndSoundServer.load() != 0; }));
  (void)platform::WinSendMsg(HwndSoundServer.load(), platform::WM_NULL, 0, 0);  // loaded

  // Each send returns once the sound has played; the recording then runs on for 300 ms of
  // silence, so the two sounds lie apart.
  const std::uintmax_t silence = kRate * 2 * 3 / 10;
  (void)platform::WinSendMsg(HwndSoundServer.load(), UM_PLAYSOUND, kIncorrectSound, 0);
  std::uintmax_t mark = FileSize(recording);
  EXPECT_TRUE(WaitUntil([&] { return FileSize(recording) >= mark + silence; }));
  (void)platform::WinSendMsg(HwndSoundServer.load(), UM_PLAYSOUND, 2, 0);  // the fallback beep
  mark = FileSize(recording);
  EXPECT_TRUE(WaitUntil([&] { return FileSize(recording) >= mark + silence; }));

  (void)platform::WinPostMsg(HwndSoundServer.load(), UM_SOUNDQUIT, 0, 0);
  ASSERT_EQ(ended.wait_for(10s), std::future_status::ready);
  thread.join();
  ::unsetenv("PULSE_SERVER");
  SetSoundServerSetup({});
  recorder.End();
  server.End();
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(said.empty()) << "loaded and played without a word: " << said.front();
  }

  const std::string raw = testing_support::ReadFile(recording);
  std::vector<std::int16_t> s(raw.size() / 2);
  std::memcpy(s.data(), raw.data(), s.size() * 2);
  const std::vector<Burst> bursts = Bursts(s);
  ASSERT_EQ(bursts.size(), 2u) << "the chime, then the beep";

  const double chimeMs = (bursts[0].end - bursts[0].begin) * 1000.0 / kRate;
  EXPECT_GT(chimeMs, 150);
  EXPECT_LT(chimeMs, 500);
  const double chimeFreq = DominantFrequency(s, bursts[0]);
  EXPECT_TRUE(std::abs(chimeFreq - 1318.5) < 20 || std::abs(chimeFreq - 1046.5) < 20)
      << "one of the chime's two notes, got " << chimeFreq;

  const double beepMs = (bursts[1].end - bursts[1].begin) * 1000.0 / kRate;
  EXPECT_GT(beepMs, 250);
  EXPECT_LT(beepMs, 360);
  EXPECT_NEAR(DominantFrequency(s, bursts[1]), 1000, 10);
}

}  // namespace
}  // namespace orthovig
