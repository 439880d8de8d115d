#include "fuzz/harness.h"

namespace sorvane::fuzz {

std::map<std::string, HarnessEntry>& harnesses() {
  static std::map<std::string, HarnessEntry> all;
  return all;
}

bool registerRun(const std::string& name, std::function<void(Bytes)> run) {
  harnesses()[name].run = std::move(run);
  return true;
}

bool registerSeeds(const std::string& name, std::function<std::vector<Seed>()> seeds) {
  harnesses()[name].seeds = std::move(seeds);
  return true;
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
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = char16_t(input[2 * i] | input[2 * i + 1] << 8);
  return text;
}

}  // namespace sorvane::fuzz
