/*
 * Creates a uniquely named folder under the system temporary directory with mkdtemp, and on
 * destruction removes it with its contents, ignoring errors.
 */
#include "tests/support/tempdir.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace sorvane::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sorvane-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace sorvane::test
