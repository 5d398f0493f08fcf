// SPDX-License-Identifier: GPL-3.0-or-later
// zephrun's command line: "-d DIRECTORY" or "-dDIRECTORY" proposes the installation
// directory; every other argument is ignored.
#pragma once

#include <string>
#include <vector>

namespace installer {

// The -d value of args (the arguments after the program name; the last -d wins) as an
// absolute, normalised path with its case kept and no trailing "/" (relative values are
// taken from current_directory); empty without one.
std::string PresetDirectory(const std::vector<std::string>& args,
                            const std::string& current_directory);

}  // namespace installer
