// SPDX-License-Identifier: GPL-3.0-or-later
// Removal steps without the dialog (see removal.h).
#include "installer/core/removal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "installer/core/messages.h"

namespace installer {

// Each set choice adds its bit; all four set give 0x0F.
unsigned RemoveChoices::Flags() const {
  return (update_config ? REMOVE_UPDATE_CONFIG : 0) |
         (remove_objects ? REMOVE_DESKTOP_OBJECTS : 0) | (remove_ini ? REMOVE_INI_ENTRIES : 0) |
         (remove_files ? REMOVE_PRODUCT_FILES : 0);
}

const char* ToText(RemovalError error) {
  switch (error) {
    case RemovalError::kOk: return "no error";
    case RemovalError::kDirectoryNotAbsolute: return kTextDirectoryNotAbsolute;
  }
  return "unknown error";
}

namespace {

// The expanded directory of an entry, or empty when it has none.
std::string EntryDirectory(const InstallScript& script, const ScriptEntry& entry,
                           std::string_view directory) {
  // A missing or empty directory gives an empty string, which every caller treats as no step.
  if (!entry.directory || entry.directory->empty()) return std::string();
  return script.Expand(*entry.directory, directory);
}

void AddFileStep(const InstallScript& script, const ScriptEntry& entry,
                 std::string_view directory, std::vector<RemovalStep>& steps) {
  std::string dir = EntryDirectory(script, entry, directory);
  // A file step needs both an expanded directory and a name.
  if (dir.empty() || !entry.name || entry.name->empty()) return;
  steps.push_back({RemovalStep::kFile, dir + "/" + *entry.name});
}

void AddSteps(const InstallScript& script, const ScriptEntry& entry, std::string_view directory,
              std::vector<RemovalStep>& steps) {
  switch (entry.type) {
    case ENTRY_FILE:
      AddFileStep(script, entry, directory, steps);
      break;
    case ENTRY_ARCHIVE:
      // An archive contributes only its child files, each under its own directory.
      for (const ScriptEntry& child : entry.children) AddFileStep(script, child, directory, steps);
      break;
    case ENTRY_DIRECTORY: {
      // Children come first and the directory last, so the folder is tried only after its contents
      // are gone; nested directories recurse the same way.
      for (const ScriptEntry& child : entry.children) AddSteps(script, child, directory, steps);
      std::string dir = EntryDirectory(script, entry, directory);
      if (!dir.empty()) steps.push_back({RemovalStep::kDirectory, dir});
      break;
    }
    default:
      break;
  }
}

void RemoveObjectTree(const ObjectRecord& object, DesktopObjects& desktop,
                      const ErrorReporter& report) {
  // Post-order: children are destroyed before their parent; a missing id is passed as an empty
  // string and a missing title is reported as empty.
  for (const ObjectRecord& child : object.children) RemoveObjectTree(child, desktop, report);
  if (!desktop.DestroyObject(object.object_id.value_or(""))) {
    report(FormatText(kTextCannotRemoveObject, {object.title.value_or("")}));
  }
}

}  // namespace

std::vector<RemovalStep> RemovalOrder(const InstallScript& script, std::string_view directory) {
  std::vector<RemovalStep> steps;
  // A script without a root entry gives no steps.
  if (script.Root() != nullptr) AddSteps(script, *script.Root(), directory, steps);
  return steps;
}

RemovalError RemoveProductFiles(const InstallScript& script, std::string_view directory,
                                const ErrorReporter& report) {
  // A relative or empty directory would leave the macro standing or resolve against the
  // current folder (the installation medium): nothing is deleted then.
  if (directory.empty() || directory.front() != '/') return RemovalError::kDirectoryNotAbsolute;
  for (const RemovalStep& step : RemovalOrder(script, directory)) {
    if (step.kind == RemovalStep::kDirectory) {
      (void)::rmdir(step.path.c_str());  // a folder with others' files in it stays
      continue;
    }
    struct stat st {};
    // lstat does not follow links, so a link is unlinked itself; an absent path or a folder is
    // skipped silently.
    if (::lstat(step.path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    // A file that vanished between lstat and unlink is not reported.
    if (::unlink(step.path.c_str()) != 0 && errno != ENOENT) {
      report(FormatText(kTextCannotDeleteFile, {step.path}));
    }
  }
  return RemovalError::kOk;
}

void RemoveDesktopObjects(const InstallScript& script, DesktopObjects& desktop,
                          const ErrorReporter& report) {
  // An object failure is reported and the next object tree still follows.
  for (const ObjectRecord& object : script.Objects()) RemoveObjectTree(object, desktop, report);
  for (const StringPair& object_class : script.Classes()) {
    if (!desktop.DeregisterClass(object_class.first)) {
      report(FormatText(kTextCannotDeregisterClass, {object_class.first}));
      // Class deregistration stops at the first failure; later classes stay registered.
      break;
    }
  }
}

Text RemovalMessage(const InstallScript& script, const RemoveChoices& choices,
                    std::string_view copy_name) {
  // The config sentence is added only when the script has environment file entries, matching when
  // RunRemoval fills copy_name.
  Text message = FormatText(kTextRemoved, {script.ApplicationName()});
  if (!script.ConfigEntries().empty()) {
    message.Append(" ");
    message.Append(
        FormatText(choices.update_config ? kTextConfigUpdated : kTextConfigUnchanged, {copy_name})
            .Str());
  }
  return message;
}

Text RunRemoval(const InstallScript& script, const RemoveChoices& choices,
                std::string_view directory, RemovalServices& services) {
  // Read before the profile section goes.
  const std::vector<std::string> made =
      services.profile != nullptr
          ? services.profile->QueryCreatedFolders(script.ApplicationName())
          : std::vector<std::string>();
  // Filled by the config editor; stays empty when the script has no environment file entries.
  std::string copy_name;
  if (!script.ConfigEntries().empty()) {
    ConfigError error =
        EditConfigForRemoval(services.config_file, ExpandedConfigEntries(script, directory),
                             choices.update_config, copy_name);
    // A config failure is reported and the remaining steps still run.
    if (error != ConfigError::kOk) services.report(Text(ToText(error)));
  }
  if (!script.Objects().empty() && choices.remove_objects && services.desktop != nullptr) {
    RemoveDesktopObjects(script, *services.desktop, services.report);
  }
  if (choices.remove_files) {
    if (RemovalError error = RemoveProductFiles(script, directory, services.report);
        error != RemovalError::kOk) {
      // The directory is put into the error text that is reported.
      services.report(FormatText(ToText(error), {directory}));
    }
  }
  if (choices.remove_ini && services.profile != nullptr) {
    // A profile that cannot be written keeps the entry; Remove then simply stays enabled.
    (void)services.profile->DeleteSection(script.ApplicationName());
  }
  // The folders the installation made go too, innermost first, when nothing else is in them.
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    // Tried in reverse of their recorded order; empty or relative entries are skipped so nothing
    // resolves against the current folder, and rmdir leaves any folder that still holds files,
    // silently.
    if (!it->empty() && it->front() == '/') (void)::rmdir(it->c_str());
  }
  // The Information text is built whatever failures were reported above.
  return RemovalMessage(script, choices, copy_name);
}

}  // namespace installer
