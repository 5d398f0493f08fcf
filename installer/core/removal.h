// SPDX-License-Identifier: GPL-3.0-or-later
// Removal without its dialog: which paths the script installed and in which order they are
// deleted, deleting them (files that are not the script's stay), destroying the desktop
// objects and deregistering their classes, the profile section, and the final message.
// Works from the script and the recorded installation directory only; it never scans folders.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/core/config_editor.h"
#include "installer/core/script.h"
#include "installer/core/text.h"
#include "installer/core/user_profile.h"

namespace installer {

// Choice flags handed to the exit module before a removal.
inline constexpr unsigned REMOVE_UPDATE_CONFIG = 0x01;
inline constexpr unsigned REMOVE_DESKTOP_OBJECTS = 0x02;
inline constexpr unsigned REMOVE_INI_ENTRIES = 0x04;
inline constexpr unsigned REMOVE_PRODUCT_FILES = 0x08;

// The four check boxes of the remove dialog.
struct RemoveChoices {
  bool update_config = true;   // "Update config.sys"
  bool remove_objects = true;  // "Remove desktop objects"
  bool remove_ini = true;      // "Remove INI entries"
  bool remove_files = true;    // "Remove product files"

  unsigned Flags() const;
};

enum class RemovalError {
  kOk = 0,
  kDirectoryNotAbsolute,  // the recorded installation directory is empty or relative
};
const char* ToText(RemovalError error);

// Shows one message in the Error dialog (the caller's dialog, from the calling thread).
using ErrorReporter = std::function<void(const Text& message)>;

// The desktop objects and classes, as the launcher layer keeps them.
class DesktopObjects {
 public:
  virtual ~DesktopObjects() = default;
  // Finds the object with object_id and destroys it; false when either step fails.
  [[nodiscard]] virtual bool DestroyObject(const std::string& object_id) = 0;
  // Deregisters a class; false on failure.
  [[nodiscard]] virtual bool DeregisterClass(const std::string& class_name) = 0;
};

// One deletion of a removal.
struct RemovalStep {
  enum Kind { kFile, kDirectory };
  Kind kind;         // kFile: deleted if it is there; kDirectory: removed only when empty
  std::string path;  // expanded path
};

// The deletions of a removal in their order: the tree from the root entry, each directory's
// children before the directory itself; an archive stands for the files it yielded (the
// archive itself is gone since its unpacking). Entries without a name or directory give no
// step. [in] directory: the installation directory.
std::vector<RemovalStep> RemovalOrder(const InstallScript& script, std::string_view directory);

// Deletes the steps of RemovalOrder: a file that is absent, or is a folder, is passed over
// silently; one that cannot be deleted is reported ("Can not delete file `%s'") and removal
// goes on; a directory is removed only when empty (others' files keep it, without a
// message). A link is deleted itself, never what it points to.
// Returns kDirectoryNotAbsolute (and deletes nothing) unless directory is absolute.
[[nodiscard]] RemovalError RemoveProductFiles(const InstallScript& script,
                                              std::string_view directory,
                                              const ErrorReporter& report);

// Destroys the object trees in script order, each object's children before the object;
// failures are reported ("Can not remove SOM Object %s", title) and the next object follows.
// Then deregisters the classes in order, stopping at the first failure (reported with
// "Can not deregister SOM Class %s").
void RemoveDesktopObjects(const InstallScript& script, DesktopObjects& desktop,
                          const ErrorReporter& report);

// The final Information text: "<application> is now removed.", and with environment file
// entries a blank and the sentence about the copy (copy_name, empty when there is none).
Text RemovalMessage(const InstallScript& script, const RemoveChoices& choices,
                    std::string_view copy_name);

// What the removal needs around it.
struct RemovalServices {
  DesktopObjects* desktop = nullptr;    // null: objects are left alone
  UserProfile* profile = nullptr;       // null: the profile is left alone
  std::filesystem::path config_file;    // the environment file the editor works on
  ErrorReporter report;                 // Error dialog
};

// Runs the removal after the dialog and the exit module have agreed: environment file (when
// the script has entries), desktop objects and classes (when the script has objects and the
// choice is set), product files, the profile section of the application name, and last the
// folders the installation recorded as made by it that are empty now; each failure is
// reported and the removal goes on. Returns the final Information text. Main thread.
Text RunRemoval(const InstallScript& script, const RemoveChoices& choices,
                std::string_view directory, RemovalServices& services);

}  // namespace installer
