// SPDX-License-Identifier: GPL-3.0-or-later
// orthovig: the as-you-type spell checker. main() registers the fault handler, then wires
// the pieces together (the checking thread and its dictionary, the hook library, the sound
// server, the match dialog, the settings notebook, the product information, help and bubble
// help) and hands them to the start-up of main/ui/startup.h.
//
// Usage: orthovig [/log]
// Environment: OV_DICT_PATH (folder of orthovig.dct), OV_USER_PATH (folder of words.usr),
// DPATH (folders searched for both), OV_SOUND_PATH (folder of wrong.wav and vulgar.wav;
// default: beside the program when they are there, else the current folder),
// ORTHOVIGIL_HOOK (x11, the default, or sim).
#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "dictionary/words.h"
#include "help/helpmgr.h"
#include "help/helptables.h"
#include "help/strings.h"
#include "help/vigbbhlp.h"
#include "help/vighelp.h"
#include "hook/hook.h"
#include "main/about/about.h"
#include "main/check/accessibility.h"
#include "main/check/checkthread.h"
#include "main/check/replace.h"
#include "main/check/startahead.h"
#include "main/check/wordsengine.h"
#include "main/core/startuptrace.h"
#include "main/core/windowrules.h"
#include "main/matchdlg/matchdlg.h"
#include "main/notebook/notebook.h"
#include "main/notebook/strings.h"
#include "main/sound/sound.h"
#include "main/ui/mainwin.h"
#include "main/ui/msgbox.h"
#include "main/ui/startup.h"
#include "main/xcept/xcept.h"

namespace {

using namespace orthovig;
namespace fs = std::filesystem;

// The fault handler of a thread the program starts (checking, sound), from its first to
// its last step.
thread_local std::optional<ExceptionRegistration> t_registration;
void RegisterThread() { t_registration.emplace(); }
void DeregisterThread() { t_registration.reset(); }

// Runs f on the GUI thread later; callable from any thread.
void OnGuiThread(std::function<void()> f) {
  QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
}

// The desktop's bell (the X bell), rung on the GUI thread: without an audio device the
// beeps of the checking and sound threads ring it, not a terminal that may not exist.
bool DesktopBell(ULONG, ULONG) {
  OnGuiThread([] { QApplication::beep(); });
  return true;
}

std::string ProgramFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

// Where wrong.wav and vulgar.wav are looked for.
std::string SoundFolder() {
  if (const char* env = std::getenv("OV_SOUND_PATH"); env != nullptr && env[0] != 0) return env;
  const std::string beside = ProgramFolder();
  std::error_code ec;
  if (!beside.empty() && fs::exists(fs::path(beside) / "wrong.wav", ec)) return beside;
  return {};
}

// The fault logger names functions of these modules too.
void SetFunctionTables() {
  static const ModuleFunctionTable* const tables[] = {
      XceptFunctionTable(),
      &vighelp::intaddIPF,
      &vigbbhlp::intaddVigbbhlp,
      reinterpret_cast<const ModuleFunctionTable*>(&WordsFunctionTable1),
      reinterpret_cast<const ModuleFunctionTable*>(&WordsFunctionTable11),
      reinterpret_cast<const ModuleFunctionTable*>(&WordsFunctionTable14),
  };
  (void)SetModuleFunctionTables(tables);
  SetExceptionCloseHook(&CloseDictionary);
}

}  // namespace

int main(int argc, char** argv) {
  StartupMark("main");
  SetFunctionTables();
  ExceptionRegistration registration;
  QApplication application(argc, argv);
  StartupMark("qapplication");
  QApplication::setApplicationName("Orthovigil");
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(ui::OrthovigIcon(true));

  Checker checker;
  WordsDictionary dictionary;
  // The dictionary is opened and the keyboard table built while the main window is made.
  StartAhead ahead(checker, dictionary);
  checker.setup.dictionary = &ahead.Engine();
  // On the real desktop, password fields are known through the accessibility bus.
  if (const char* backend = std::getenv("ORTHOVIGIL_HOOK");
      backend == nullptr || std::string_view(backend) == "x11") {
    checker.setup.passwordProbe = MakeAccessibilityPasswordProbe();
  }
  checker.setup.threadStart = RegisterThread;
  checker.setup.threadEnd = DeregisterThread;
  // The diagnostic lines ("codepage is 850", ...) go to the log of /log only.
  checker.setup.trace = [log = HasLogOption(argc, argv)](const char* line) {
    if (!log) return;
    std::fputs(line, stdout);
    std::fflush(stdout);
  };
  checker.setup.showMessageBox = [](const char* title, const char* text) {
    std::string t(title), m(text);
    OnGuiThread([t, m] { ui::ShowBox(nullptr, t, m, ui::BoxIcon::kExclamation); });
  };
  checker.setup.beep = [](ULONG freq, ULONG ms) {
    static BeepOutput output(SystemAudioBackends, DesktopBell);  // the checking thread's own
    const BeepStep step{freq, ms};
    output.Play(std::span<const BeepStep>(&step, 1));
  };

  static vigbbhlp::ResourceModule resources("orthovig");
  resources.AddStrings(vigbbhlp::kMainWindowStrings);
  resources.AddStrings(vigbbhlp::kMatchDialogStrings);
  for (const NotebookStringEntry& entry : kNotebookStrings) {
    const vigbbhlp::StringResource one{static_cast<ULONG>(entry.id), entry.text};
    resources.AddStrings(std::span<const vigbbhlp::StringResource>(&one, 1));
  }
  auto registerBubble = [](QWidget* w) { vigbbhlp::URegister(w, &resources, 0, 1); };
  auto deregisterBubble = [](QWidget* w) { vigbbhlp::UDeregister(w); };

  helpmgr::HWNDHELP help = nullptr;
  QPointer<ui::MainWindow> mainWindow;
  about::ProductInfo info;
  info.build_number = ui::BuildNumber();
  info.web_address = about::QueryWebAddress();

  ui::StartupConfig config;
  ui::MainServices& s = config.services;
  s.startChecker = [&checker] {
    SoundServerSetup sound;
    sound.settings = checker.setup.settings;
    sound.hwndMain = checker.setup.hwndMain;
    sound.soundFolder = SoundFolder();
    sound.showMessageBox = [](const char* title, const char* text) {
      std::string t(title), m(text);
      OnGuiThread([t, m] { ui::ShowBox(nullptr, t, m, ui::BoxIcon::kInformation); });
    };
    sound.bell = DesktopBell;
    sound.threadStart = RegisterThread;
    sound.threadEnd = DeregisterThread;
    SetSoundServerSetup(std::move(sound));
    return StartCheckingThread(checker);
  };
  s.buildKeyboardTable = [&ahead] { return ahead.KeyboardTable(); };
  s.objectWindow = [&checker] { return checker.hwndObject.load(); };
  s.playWord = [&checker](const char* word) { (void)PlayWord(checker, word); };
  s.loadHook = [&checker](HAB, HWND, HWND, ULONG) { return InstallHooks(checker); };
  s.unloadHook = [&checker, &ahead](HAB, ULONG all, ULONG) {
    // The release for good must not race a backend start still under way ahead.
    if (all != 0) ahead.Wait();
    ReleaseHooks(checker, all);
  };
  s.setDesktopFocus = [](HWND hwnd) { return vighook::SetDesktopFocus(hwnd); };
  s.addWord = [](const char* word) { return static_cast<int>(::AddWord(word)); };
  s.runMatchDialog = [&checker, registerBubble, deregisterBubble](
                         QWidget* owner, const std::string& word, std::string* replacement) {
    ui::MatchDialog dialog(checker.setup.habMain, *checker.setup.settings, word, {}, owner,
                           checker.setup.codePage);
    registerBubble(&dialog);
    const int result = dialog.Run(replacement);
    deregisterBubble(&dialog);
    return result;
  };
  s.runSettings = [&checker, &help, registerBubble, deregisterBubble](QWidget* owner) {
    NotebookContext context;
    for (int i = 0; i <= checker.keyboardTable.last && i < kKeyboardTableSize; ++i) {
      const KeyboardEntry& e = checker.keyboardTable.entries[i];
      context.keyboardTable.push_back({e.character, e.scanCode, e.shift});
    }
    context.codePage = checker.setup.codePage;
    if (help != nullptr) {
      context.showHelp = [&help](int panel) {
        (void)helpmgr::HelpSendMsg(help, helpmgr::HM_DISPLAY_HELP,
                                   static_cast<platform::MPARAM>(panel), helpmgr::HM_RESOURCEID);
      };
    }
    context.registerBubbleHelp = registerBubble;
    context.deregisterBubbleHelp = deregisterBubble;
    // The notebook edits a copy; OK hands it to the checking thread between two keys.
    Settings edited = *checker.setup.settings;
    if (!RunSettingsNotebook(owner, edited, context)) return 0;
    HandOverSettings(checker, edited);
    return 1;
  };
  s.handOverSettings = [&checker](const Settings& edited) { HandOverSettings(checker, edited); };
  s.bubbleShown = [] { return vigbbhlp::QueryBubbleState().shown; };
  s.runAbout = [&info](QWidget* owner) { (void)about::ShowProductInformation(owner, info); };
  s.loadBubbleHelp = registerBubble;
  s.unloadBubbleHelp = deregisterBubble;
  s.soundWindow = [] { return HwndSoundServer.load(); };

  config.stopChecker = [&checker] {
    if (!checker.thread.joinable()) return;
    // A thread still starting gets its WM_QUIT once its object window exists.
    while (checker.hwndObject.load() == 0 && !checker.threadEnded.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const HWND object = checker.hwndObject.load();
    if (object != 0) (void)platform::WinPostMsg(object, platform::WM_QUIT, 0, 0);
    WaitCheckingThread(checker);
  };
  config.beforeWindow = [&ahead](Settings&) { ahead.Begin(); };
  config.showLogo = [&info] { (void)about::DoLogo(info); };
  config.afterWindow = [&](ui::MainWindow& window) {
    mainWindow = &window;
    checker.setup.lowerMainWindow = [&mainWindow] {
      OnGuiThread([&mainWindow] {
        if (mainWindow) mainWindow->lower();
      });
    };
    ULONG error = 0;
    help = helpmgr::WinCreateHelpInstance(checker.setup.habMain, helpmgr::OrthovigHelpInit(),
                                          &error);
    if (help != nullptr && error != 0) {
      helpmgr::WinDestroyHelpInstance(help);
      help = nullptr;
    }
    if (help != nullptr) {
      helpmgr::WinAssociateHelpInstance(help, &window, window.Hwnd());
      window.EnableHelp([&help](QWidget*) {
        (void)helpmgr::HelpSendMsg(help, helpmgr::HM_EXT_HELP, 0, 0);
      });
    }
  };

  const int status = ui::OrthovigMain(argc, argv, std::move(config), checker);
  if (help != nullptr) helpmgr::WinDestroyHelpInstance(help);
  return status;
}
