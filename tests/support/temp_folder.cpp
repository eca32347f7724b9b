/*
 * Makes a uniquely named temporary folder and deletes it on destruction.
 */
#include "support/temp_folder.h"

#include <stdlib.h>

#include <system_error>

namespace tvtest {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-test-XXXXXX").string();
  // mkdtemp writes the final name into pattern itself; on failure path_ stays empty.
  if (char* made = ::mkdtemp(pattern.data())) path_ = made;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code form does not throw on a failed removal.
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::filesystem::path shared_folder() {
  return TOLVANE_TEST_SHARED;
}

}  // namespace tvtest
