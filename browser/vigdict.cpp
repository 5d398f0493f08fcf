// SPDX-License-Identifier: GPL-3.0-or-later
// vigdict, the dictionary browser: looks into the dictionary and the user-word file, finds
// words close to a typed one or beginning with it, deletes and adds words. It will not run
// while the checker runs (they share one lock). See browser/README.md.
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "browser/core/engine.h"
#include "browser/ui/browser.h"
#include "help/helpmgr.h"
#include "help/helptables.h"
#include "main/sound/tone.h"
#include "platform/qt/queuepump.h"

namespace {

using namespace platform;

// The help instance "Help for Browser" (library VIGDICT.HLP, table 5005).
class HelpManagerHelp : public vigdict::ui::BrowserHelp {
 public:
  // Takes ownership of the help instance, which the destructor destroys.
  explicit HelpManagerHelp(helpmgr::HWNDHELP instance) : instance_(instance) {}
  ~HelpManagerHelp() override { helpmgr::WinDestroyHelpInstance(instance_); }
  // Associates the help instance with the dialog passed in.
  void Attach(QDialog* dialog) override { helpmgr::WinAssociateHelpInstance(instance_, dialog); }
  // Shows the help panel for a control from the browser's help table; the result of DisplayHelpFor
  // is ignored.
  void ShowHelp(int control) override {
    (void)helpmgr::DisplayHelpFor(instance_, helpmgr::kVigdictHelpTable,
                                  static_cast<USHORT>(control));
  }

 private:
  helpmgr::HWNDHELP instance_;
};

// Returns nullptr whenever help cannot be set up; main then passes a null help service and the
// browser runs without help.
std::unique_ptr<HelpManagerHelp> CreateHelp(HAB hab) {
  ULONG error = 0;
  helpmgr::HWNDHELP instance = helpmgr::WinCreateHelpInstance(hab, helpmgr::VigdictHelpInit(), &error);
  if (instance == nullptr) return nullptr;
  // The init data is fetched again to name the help library, whose panel table is checked below.
  const helpmgr::HELPINIT init = helpmgr::VigdictHelpInit();
  // A created instance is destroyed again when creation reported an error or the library lacks the
  // table.
  if (error != 0 || !helpmgr::PanelExists(init.library, helpmgr::kVigdictHelpTable)) {
    helpmgr::WinDestroyHelpInstance(instance);
    return nullptr;  // runs without help
  }
  return std::make_unique<HelpManagerHelp>(instance);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("vigdict"));
  QApplication::setDesktopFileName(QStringLiteral("vigdict"));
  const QStringList args = QApplication::arguments();
  // Any argument at all is refused with exit status 2, since the program takes none.
  if (args.size() > 1) {
    std::fprintf(stderr, "vigdict: unexpected argument \"%s\" (usage: vigdict)\n",
                 args[1].toLocal8Bit().constData());
    return 2;
  }

  const HAB hab = WinInitialize(0);
  // A zero anchor block skips queue creation, so both failures end in the same message and exit
  // status 1.
  const HMQ hmq = hab ? WinCreateMsgQueue(hab, vigdict::kDialogQueueSize) : 0;
  if (!hmq) {
    std::fprintf(stderr, "vigdict: cannot create the message queue (%s)\n",
                 ToText(WinGetLastError(hab)));
    return 1;
  }
  int status = 1;
  {
    QueuePump pump(hab, hmq);
    vigdict::LibWordsEngine engine;
    // The callback handed to the beeper ignores its two arguments and sounds the application beep.
    orthovig::BeepOutput beeper(orthovig::SystemAudioBackends, [](ULONG, ULONG) {
      QApplication::beep();
      return true;
    });
    std::unique_ptr<HelpManagerHelp> help = CreateHelp(hab);

    std::error_code ec;
    // With an error_code the lookup does not throw; on failure the browser gets "." as its current
    // folder.
    const std::filesystem::path cwd = std::filesystem::current_path(ec);

    vigdict::ui::BrowserServices services;
    services.engine = &engine;
    services.environment = [](const char* name) { return std::getenv(name); };
    services.currentFolder = ec ? std::string(".") : cwd.string();
    services.messageBox = vigdict::ui::ShowMessageBox;
    // Each beep request becomes a one-step sequence of the given frequency and duration.
    services.beep = [&beeper](ULONG freq, ULONG durationMs) {
      const orthovig::BeepStep step{freq, durationMs};
      beeper.Play({&step, 1});
    };
    services.alarm = vigdict::ui::SoundAlarm;
    // May be null when CreateHelp failed.
    services.help = help.get();

    vigdict::ui::Browser browser(services, hab);
    // Run happens only after a successful Start, so status stays 1 otherwise; End runs in both
    // cases.
    if (browser.Start()) status = browser.Run();
    browser.End();
  }
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return status;
}
