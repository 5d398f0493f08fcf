// SPDX-License-Identifier: GPL-3.0-or-later
#include "testing/tempdir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vigtest.XXXXXX").string();
  // mkdtemp fills in the XXXXXX inside the string's own buffer, so pattern becomes the created
  // folder's path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing; a folder that cannot be removed stays
  // behind silently.
  std::filesystem::remove_all(path_, ec);
}

bool WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // False when the file could not be opened or the write failed.
  return static_cast<bool>(out);
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  // For a file that did not open, nothing is copied and the result is "".
  s << in.rdbuf();
  return s.str();
}

}  // namespace testing_support
