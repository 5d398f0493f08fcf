// SPDX-License-Identifier: GPL-3.0-or-later
// zephrun's command line: "-d DIRECTORY" or "-dDIRECTORY" proposes the installation
// directory; the toolkit's own options (-platform NAME, -display NAME, ...) are left to it;
// any other argument is an error.
#pragma once

#include <string>
#include <vector>

namespace installer {

// The -d value of args (the arguments after the program name; the last -d wins) as an
// absolute, normalised path with its case kept and no trailing "/" (relative values are
// taken from current_directory); empty without one.
std::string PresetDirectory(const std::vector<std::string>& args,
                            const std::string& current_directory);

// The one-line error for the first argument that is neither -d nor a toolkit option ("" when
// all are). [in] args: the arguments after the program name.
std::string CheckArguments(const std::vector<std::string>& args);

// The folder the installation disk is read from: the program's own folder when it holds
// the disk's marker file (zephrun started from the disk, whatever the current folder), else
// the current folder.
std::string DiskFolder(const std::string& program_folder, const std::string& current_directory,
                       const std::string& marker);

}  // namespace installer
