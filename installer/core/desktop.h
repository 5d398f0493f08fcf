// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop objects as freedesktop files. An object id such as "<ORTHOVIGIL_EXE>" maps to the
// file name "ORTHOVIGIL_EXE" (ObjectFileName). A program object ("WPProgram") becomes a
// launcher in the application menu folder and, when it stands on the desktop or in a folder
// that does, a copy there; a folder object ("WPFolder") becomes a menu folder (a .directory
// file and a merged .menu file whose programs are those of category X-<name>) and a folder
// on the desktop. Each object's file in the menu folders records its object id and location,
// so an object can be found and destroyed by its id alone.
//
//   $XDG_DATA_HOME/applications/NAME.desktop            program (menu)
//   $XDG_DATA_HOME/desktop-directories/NAME.directory   folder (menu)
//   $XDG_CONFIG_HOME/menus/applications-merged/NAME.menu
//   DESKTOP/NAME.desktop, DESKTOP/FOLDER/NAME.desktop   program on the desktop / in a folder
//   DESKTOP/TITLE/ (with .directory inside)             folder on the desktop, named by its
//                                                       title ("Orthovigil")
// Launchers are desktop entries of Version 1.0 with the main category Utility.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "installer/core/removal.h"
#include "installer/core/script.h"
#include "installer/core/text.h"

namespace installer {

inline constexpr const char* kDesktopLocation = "<WP_DESKTOP>";

// The folders the objects go to.
struct DesktopFolders {
  std::filesystem::path applications;  // launchers of the application menu
  std::filesystem::path directories;   // menu folder descriptions
  std::filesystem::path menus;         // merged menu files
  std::filesystem::path desktop;       // the desktop folder

  // From the environment: $XDG_DATA_HOME (else ~/.local/share), $XDG_CONFIG_HOME (else
  // ~/.config), and the desktop from $XDG_DESKTOP_DIR, else XDG_DESKTOP_DIR in
  // $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Desktop.
  static DesktopFolders FromEnvironment();
};

// The file name of an object id: one pair of enclosing "<" ">" dropped, letters, digits,
// "_" and "-" kept, every other byte "_". Empty for an empty id.
std::string ObjectFileName(std::string_view object_id);

// The KEY=VALUE; pairs of a setup string (keys upper-cased).
std::map<std::string, std::string> ParseSetupString(std::string_view setup);

// The freedesktop launchers and folders.
class LauncherDesktop : public DesktopObjects {
 public:
  explicit LauncherDesktop(DesktopFolders folders) : folders_(std::move(folders)) {}

  // Object classes have no files here: registering and deregistering succeed.
  [[nodiscard]] bool RegisterClass(const std::string& class_name, const std::string& module);
  [[nodiscard]] bool DeregisterClass(const std::string& class_name) override;

  // Creates (or replaces) an object of class "WPFolder" or "WPProgram". setup holds
  // OBJECTID (else the title gives the file name), and for a program EXENAME, PARAMETERS,
  // STARTUPDIR and ICONFILE; a folder takes ICONFILE. location is "<WP_DESKTOP>" or the
  // object id of a folder made before. Returns false for another class, an unknown
  // location, or a file that cannot be written. Main thread.
  [[nodiscard]] bool CreateObject(const std::string& class_name, const std::string& title,
                                  const std::string& setup, const std::string& location);

  // Finds the object by its id and deletes its files; a folder on the desktop that holds
  // files of others stays (it is the user's then, and that is no failure). False when no
  // such object exists or one of its files cannot be deleted. Main thread.
  [[nodiscard]] bool DestroyObject(const std::string& object_id) override;

  // Where the object with this id has its menu file, and where it stands on the desktop
  // (empty when it has none there). False when there is no such object.
  bool FindObject(const std::string& object_id, std::filesystem::path& menu_file,
                  std::filesystem::path& desktop_path) const;

  const DesktopFolders& Folders() const { return folders_; }

  // The folders CreateObject has made (they did not exist before), parents first; the
  // removal deletes them again when they are empty.
  const std::vector<std::string>& CreatedFolders() const { return created_; }

 private:
  // The desktop folder that location stands for, or empty when it is not on the desktop.
  std::filesystem::path PlacementFolder(const std::string& location, int depth) const;
  // The chain of menu names from the top down to location's folder (empty for the desktop).
  bool MenuChain(const std::string& location, std::vector<std::string>& chain, int depth) const;

  DesktopFolders folders_;
  std::vector<std::string> created_;
};

// The finishing step's objects: registers every class in order, then creates each object
// tree (an object, then its children), expanding the setup strings and class modules for
// directory. Returns an empty text, or the Error text of the first failure, where it stops
// ("Can not register SOM Class %s" with the class, "Can not create SOM Object %s" with the
// title). Main thread.
Text CreateDesktopObjects(const InstallScript& script, std::string_view directory,
                          LauncherDesktop& desktop);

}  // namespace installer
