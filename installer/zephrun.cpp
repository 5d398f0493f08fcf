// SPDX-License-Identifier: GPL-3.0-or-later
// zephrun: the installer and remover of Orthovigil. Start-up (command line, message queue,
// install script, main window), the event loop with the message queue drained from it, and
// the end. The windows and flows are in ui/app.h.
//
// Usage: zephrun [-d DIRECTORY]   (or -dDIRECTORY): the proposed installation directory.
// Any other argument: a one-line error on standard error, exit status 2.
#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/core/command_line.h"
#include "installer/core/config_editor.h"
#include "installer/core/platform_profile.h"
#include "installer/core/product_script.h"
#include "installer/ui/app.h"
#include "platform/messages.h"
#include "platform/qt/queuepump.h"

namespace {

std::string CurrentDirectory() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  return ec ? std::string(".") : cwd.string();
}

std::string ProgramFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace platform;
  // Bad arguments are refused before any window or file is made.
  const std::string bad_argument = installer::CheckArguments(
      std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  if (!bad_argument.empty()) {
    std::fprintf(stderr, "%s\n", bad_argument.c_str());
    return 2;
  }
  // Qt takes its own options (-display, -platform, ...) out of argv first.
  QApplication application(argc, argv);
  installer::ui::InstallerSettings settings;
  settings.preset_directory = installer::PresetDirectory(
      std::vector<std::string>(argv + std::min(argc, 1), argv + argc), CurrentDirectory());
  QApplication::setQuitOnLastWindowClosed(false);
  const HAB hab = WinInitialize(0);
  const HMQ hmq = hab != 0 ? WinCreateMsgQueue(hab, 0) : 0;
  if (hmq == 0) {
    std::fprintf(stderr, "zephrun: no message queue\n");
    return 1;
  }

  int exit_code = 0;
  installer::InstallScript script;
  const installer::ScriptError error =
      installer::InstallScript::Load(installer::ProductScriptRecords(), script);
  if (error != installer::ScriptError::kOk) {
    installer::ui::ShowMessage(nullptr, installer::ui::MessageDialog::kError,
                               installer::Text(installer::ToText(error)));
    exit_code = installer::ExitCode(error);
  } else {
    // Started from the disk folder by path, zephrun still reads the disk beside itself.
    settings.current_directory = installer::DiskFolder(
        ProgramFolder(), CurrentDirectory(),
        script.Disks().empty() ? std::string() : script.Disks().front().marker.value_or(""));
    const char* home = std::getenv("HOME");
    settings.home_default =
        (home != nullptr && home[0] == '/' ? std::string(home) : settings.current_directory) +
        "/" + script.DefaultDirectoryName();
    settings.desktop = installer::DesktopFolders::FromEnvironment();
    settings.config_file = installer::DefaultConfigFile();
    installer::PlatformUserProfile profile;
    installer::ui::InstallerApp app(hab, script, profile, std::move(settings));
    if (!app.Create()) {
      std::fprintf(stderr, "zephrun: the windows or the copy thread could not be made\n");
      exit_code = 1;
    } else {
      app.Frame()->show();
      QueuePump pump(hab, hmq);
      QApplication::exec();
    }
  }
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return exit_code;
}
