// Writes the seed inputs of every harness, each into <folder>/<harness>/<seed name>, for scripts/fuzz.sh.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz/harness.h"

// Returns 2 on a wrong argument count, 1 at the first seed that cannot be written, and 0
// otherwise. Harnesses without a seed function are skipped.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  for (const auto& [name, entry] : sorvane::fuzz::harnesses()) {
    if (!entry.seeds) continue;
    std::filesystem::create_directories(root / name);
    for (const sorvane::fuzz::Seed& seed : entry.seeds()) {
      // Truncation replaces any existing file, and binary mode writes the bytes unchanged.
      std::ofstream out(root / name / seed.name, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
      // Checking after the write catches both a failed open and a failed write.
      if (!out) {
        std::fprintf(stderr, "cannot write the seed %s/%s\n", name.c_str(), seed.name.c_str());
        return 1;
      }
    }
  }
  return 0;
}
