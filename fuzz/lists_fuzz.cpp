// A packed-list image: the list read in place and driven through every cursor operation; the bytes after the
// image choose more operations.

#include "fuzz/harness.h"
#include "fuzz/walks.h"
#include "tests/support/bookwriter.h"

namespace sorvane::fuzz {
namespace {

std::vector<std::uint8_t> image(std::vector<std::uint32_t> values,
                                std::vector<std::uint8_t> operations = {}) {
  std::vector<std::uint8_t> bytes = bookwriter::packedListImage(values);
  bytes.insert(bytes.end(), operations.begin(), operations.end());
  return bytes;
}

std::vector<std::uint32_t> steps(std::size_t count, std::uint32_t first, std::uint32_t step) {
  std::vector<std::uint32_t> values;
  for (std::uint32_t v = first; values.size() < count; v += step) values.push_back(v);
  return values;
}

}  // namespace

SORVANE_FUZZ_TARGET(lists) {
  walkPackedList(input);
}

SORVANE_FUZZ_SEEDS(lists) {
  // Operation bytes: kind (next, prev, rewind, valueat, seekafter, valuebefore, view), then an argument.
  const std::vector<std::uint8_t> program = {0, 0, 0, 1, 0, 0, 3, 5, 0, 4, 2, 0, 5, 9, 0, 6, 0, 0, 2, 0, 0};
  return {
      {"empty", image({})},
      {"equal-values", image({5, 5, 7}, program)},
      {"wide-deltas", image({128, 1u << 21, 0x7FFFFFFF}, program)},
      {"one-skip", image(steps(600, 1, 1), program)},
      {"three-skips", image(steps(1700, 3, 1), program)},
      {"long-deltas", image(steps(400, 100, 300), program)},
  };
}

}  // namespace sorvane::fuzz
