#pragma once
// Fuzz harnesses of the engine. A harness is one function over the bytes of an input, defined in its own file
// fuzz/<name>_fuzz.cpp with SORVANE_FUZZ_TARGET(<name>), together with the seed inputs it starts from
// (SORVANE_FUZZ_SEEDS(<name>)). The same function runs under libFuzzer (one program per harness, built by the
// SORVANE_FUZZ option and run by scripts/fuzz.sh) and in the engine tests, which replay every seed and every
// input kept in tests/data/fuzz-regressions/<name>/. A dictionary of the format's magic values, when there is
// one, is fuzz/<name>.dict. Adding a harness is adding that one file (and, if useful, its dictionary): the
// build and the scripts find it by its name.
//
// A harness returns normally whenever the engine handles the input soundly, an engine error included. A
// broken property (an item outside its table, a round trip that changes the text) throws EPropertyFailed:
// libFuzzer reports it as a crash, the tests as a failure. Crashes and sanitizer reports speak for
// themselves.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bytes.h"

namespace sorvane::fuzz {

class EPropertyFailed : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Throws EPropertyFailed naming the property when it does not hold.
inline void check(bool holds, const char* property) {
  if (!holds) throw EPropertyFailed(property);
}

struct Seed {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

struct HarnessEntry {
  std::function<void(Bytes)> run;
  std::function<std::vector<Seed>()> seeds;
};

// Every harness linked into the program, by name.
std::map<std::string, HarnessEntry>& harnesses();

// Registration, done by the macros below at static initialisation. Returns true.
bool registerRun(const std::string& name, std::function<void(Bytes)> run);
bool registerSeeds(const std::string& name, std::function<std::vector<Seed>()> seeds);

// A folder for the files a harness writes to hand its input to the engine, the same for the whole run and
// removed at its end. It lies in memory (/dev/shm) where the machine has that, since a harness that writes a
// file for every input runs several times faster there than on disk.
const std::filesystem::path& scratchFolder();

// The bytes of a UTF-16 text, little-endian, as text harnesses read their input.
std::vector<std::uint8_t> utf16Bytes(std::u16string_view text);
// The input read as UTF-16 little-endian; an odd last byte is dropped.
std::u16string utf16Text(Bytes input);

}  // namespace sorvane::fuzz

#define SORVANE_FUZZ_TARGET(name)                            \
  static void sorvaneFuzz_##name(sorvane::Bytes input);      \
  [[maybe_unused]] static const bool sorvaneFuzzRun_##name = \
      sorvane::fuzz::registerRun(#name, sorvaneFuzz_##name); \
  static void sorvaneFuzz_##name(sorvane::Bytes input)

#define SORVANE_FUZZ_SEEDS(name)                                         \
  static std::vector<sorvane::fuzz::Seed> sorvaneFuzzSeeds_##name();     \
  [[maybe_unused]] static const bool sorvaneFuzzSeedsRegistered_##name = \
      sorvane::fuzz::registerSeeds(#name, sorvaneFuzzSeeds_##name);      \
  static std::vector<sorvane::fuzz::Seed> sorvaneFuzzSeeds_##name()
