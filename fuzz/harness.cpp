/*
 * A name-keyed registry of harnesses, filled at static initialisation by the registration
 * functions the macros call, plus the scratch folder and UTF-16 byte conversions. The registry is
 * a function-local static, so it exists before any registration runs, whatever the order of files.
 */
#include "fuzz/harness.h"

#include <unistd.h>

#include "tests/support/tempfolder.h"

namespace sorvane::fuzz {

std::map<std::string, HarnessEntry>& harnesses() {
  static std::map<std::string, HarnessEntry> all;
  return all;
}

bool registerRun(const std::string& name, std::function<void(Bytes)> run) {
  // operator[] creates the entry, so run and seeds may register in either order and still fill one
  // entry.
  harnesses()[name].run = std::move(run);
  return true;
}

bool registerSeeds(const std::string& name, std::function<std::vector<Seed>()> seeds) {
  harnesses()[name].seeds = std::move(seeds);
  return true;
}

const std::filesystem::path& scratchFolder() {
  // The folder is made once, on the first call, in /dev/shm only when that is a directory the
  // process can write.
  static const test::TempFolder folder = [] {
    std::error_code ec;
    const std::filesystem::path memory = "/dev/shm";
    if (std::filesystem::is_directory(memory, ec) && ::access(memory.c_str(), W_OK) == 0)
      return test::TempFolder(memory);
    return test::TempFolder();
  }();
  return folder.path();
}

std::vector<std::uint8_t> utf16Bytes(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(2 * text.size());
  for (char16_t c : text) {
    bytes.push_back(std::uint8_t(c));
    bytes.push_back(std::uint8_t(c >> 8));
  }
  return bytes;
}

std::u16string utf16Text(Bytes input) {
  std::u16string text(input.size() / 2, u'\0');
  // The low byte comes first; size / 2 drops an odd last byte.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = char16_t(input[2 * i] | input[2 * i + 1] << 8);
  return text;
}

}  // namespace sorvane::fuzz
