// SPDX-License-Identifier: GPL-3.0-or-later
// sway headless and its user for end-to-end tests (see swaydesktop.h).
#include "testing/swaydesktop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace {

// Used as both uid and gid: Start gives sway's folders to it and runs sway under it.
constexpr uid_t kNobody = 65534;

// Counts the file's lines, leaving the last one in *last; a missing or empty file gives 0 and
// leaves *last as it was.
int CountLines(const std::filesystem::path& file, std::string* last) {
  std::ifstream in(file);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (last) *last = line;
  }
  return n;
}

}  // namespace

std::string SwayDesktop::LogFile() const {
  // VIG_SWAY_LOG keeps sway's log past the test (to see why the compositor went away).
  const char* keep = std::getenv("VIG_SWAY_LOG");
  // An empty VIG_SWAY_LOG counts as unset.
  return keep && *keep ? std::string(keep) : dir_.File("sway.log").string();
}

SwayDesktop::~SwayDesktop() {
  // The keyboard helper stops before the compositor it types into; the fifo's descriptor is closed
  // last.
  user_.Stop();
  sway_.Stop();
  if (fifoFd_ >= 0) close(fifoFd_);
}

bool SwayDesktop::Start(const std::string& userHelper, const std::string& layout,
                        std::string* why) {
  std::error_code ec;
  // 0711 lets uid 65534 pass through the test folder to its subfolders and the config without
  // being able to list it.
  chmod(dir_.Path().c_str(), 0711);
  runtime_ = dir_.File("sway-run");
  const std::filesystem::path home = dir_.File("sway-home");
  clientRuntime_ = dir_.File("client-run");
  for (const auto& p : {runtime_, home, clientRuntime_}) std::filesystem::create_directory(p, ec);
  chmod(runtime_.c_str(), 0700);
  chmod(clientRuntime_.c_str(), 0700);
  // Only sway's runtime folder and home change owner; clientRuntime_ stays root's, for the
  // programs started on this desktop.
  if (chown(runtime_.c_str(), kNobody, kNobody) != 0 || chown(home.c_str(), kNobody, kNobody) != 0) {
    *why = "cannot give sway's folders to uid 65534 (the tests run as root)";
    return false;
  }
  const std::filesystem::path config = dir_.File("sway.config");
  WriteFile(config,
            "output HEADLESS-1 resolution 1280x800\n"
            "default_border none\n"
            "focus_follows_mouse no\n"
            "xwayland disable\n");
  chmod(config.c_str(), 0644);
  // The config path arrives in sh as $0; 2>&1 sends sway's errors into the same log.
  // WAYLAND_DISPLAY and DISPLAY are emptied in sway's environment.
  sway_ = Process({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c",
                   "exec sway -c \"$0\" 2>&1", config.string()},
                  {"XDG_RUNTIME_DIR=" + runtime_.string(), "HOME=" + home.string(),
                   "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                   "WAYLAND_DISPLAY=", "DISPLAY="},
                  LogFile());
  // Rescans the runtime folder on each poll, taking the wayland socket but not its .lock file; up
  // only once both sockets exist and get_version through the IPC socket exits 0.
  const bool up = PollUntil(
      [&] {
        for (const auto& e : std::filesystem::directory_iterator(runtime_, ec)) {
          const std::string name = e.path().filename().string();
          if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos)
            socket_ = e.path().string();
          if (name.rfind("sway-ipc.", 0) == 0) ipc_ = e.path().string();
        }
        return !socket_.empty() && !ipc_.empty() && SwayMsg({"-t", "get_version"}) == 0;
      },
      After(20000));
  if (!up) {
    *why = "sway did not start (see " + LogFile() + ")";
    return false;
  }
  fifo_ = dir_.File("user.fifo");
  answers_ = dir_.File("user.answers");
  mkfifo(fifo_.c_str(), 0600);
  // Opened read-write, so the open does not wait for a reader and this process keeps a writer on
  // the fifo between commands.
  fifoFd_ = open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
  user_ = Process({userHelper, fifo_.string(), answers_.string(), layout}, Env());
  // The helper's first answer is "ready"; each Tell raises the expected count by one. After ready,
  // one Tell makes it 2, so Done waits for a second line and wants it to be "ok".
  answered_ = 1;
  std::string last;
  if (!PollUntil([&] { return CountLines(answers_, &last) >= 1; }, After(20000)) ||
      last != "ready") {
    *why = "the user's virtual keyboard did not come up";
    return false;
  }
  return true;
}

std::vector<std::string> SwayDesktop::Env() const {
  return {"WAYLAND_DISPLAY=" + socket_, "XDG_RUNTIME_DIR=" + clientRuntime_.string(),
          "HOME=" + clientRuntime_.string(), "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "DISPLAY=",
          "NO_AT_BRIDGE=1", "GTK_A11Y=none"};
}

bool SwayDesktop::User(const std::string& command) { return Tell(command) && Done(); }

bool SwayDesktop::Tell(const std::string& command) {
  const std::string line = command + "\n";
  // A short write counts as failure and leaves the expected count as it was.
  if (write(fifoFd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
  ++answered_;
  return true;
}

bool SwayDesktop::Done() {
  std::string last;
  if (!PollUntil([&] { return CountLines(answers_, &last) >= answered_; }, After(20000)))
    return false;
  return last == "ok";
}

int SwayDesktop::SwayMsg(const std::vector<std::string>& args, std::string* output) {
  // ipc_ is the socket found in Start, so this works only after sway came up.
  std::vector<std::string> argv = {"swaymsg", "-s", ipc_};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, {}, output);
}

std::string SwayDesktop::FocusedTitle() {
  std::string tree;
  if (SwayMsg({"-t", "get_tree"}, &tree) != 0) return {};
  // The focused node is the one with "focused": true; its "name" follows.
  const std::size_t at = tree.find("\"focused\": true");
  if (at == std::string::npos) return {};
  const std::size_t name = tree.find("\"name\": \"", at);
  if (name == std::string::npos) return {};
  // 9 is the length of the "name": " prefix.
  const std::size_t start = name + 9;
  // Without a closing quote the title runs to the end of the output.
  return tree.substr(start, tree.find('"', start) - start);
}

bool SwayDesktop::StartFocused(const std::vector<std::string>& argv,
                               const std::vector<std::string>& extra, const std::string& title,
                               Process* program) {
  std::vector<std::string> env = Env();
  env.insert(env.end(), extra.begin(), extra.end());
  *program = Process(argv, env);
  if (!program->Valid()) return false;
  // A substring match, so title may be part of the window's title.
  return PollUntil([&] { return FocusedTitle().find(title) != std::string::npos; },
                   After(20000));
}

}  // namespace testing_support
