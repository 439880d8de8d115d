// The libFuzzer entry point of one harness program: SORVANE_FUZZ_HARNESS names the harness it runs.

#include <cstdio>
#include <cstdlib>

#include "fuzz/harness.h"

namespace {

const std::function<void(sorvane::Bytes)>& harness() {
  static const std::function<void(sorvane::Bytes)> run = [] {
    const auto found = sorvane::fuzz::harnesses().find(SORVANE_FUZZ_HARNESS);
    if (found == sorvane::fuzz::harnesses().end() || !found->second.run) {
      std::fprintf(stderr, "no fuzz harness named %s\n", SORVANE_FUZZ_HARNESS);
      std::exit(2);
    }
    return found->second.run;
  }();
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  harness()(sorvane::Bytes(data, size));
  return 0;
}
