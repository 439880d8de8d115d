#include "engine/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "engine/bytes.h"

namespace sorvane {
namespace {

std::uint32_t crcOf(std::string_view text, std::uint32_t start) {
  std::uint32_t crc = start;
  updatecrc32({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, crc);
  return crc;
}

TEST(Crc32, MatchesKnownValues) {
  // The standard check value: with both inversions done by hand it is the familiar 0xCBF43926.
  EXPECT_EQ(~crcOf("123456789", 0xFFFFFFFFu), 0xCBF43926u);
  // The book header's register: no inversion at either end.
  EXPECT_EQ(crcOf("123456789", 0x55AA55AAu), 0xFE29CD3Cu);
  EXPECT_EQ(crcOf("", 0x55AA55AAu), 0x55AA55AAu);
}

Bytes bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Crc32c, MatchesKnownValuesAndContinues) {
  EXPECT_EQ(crc32c(bytesOf("123456789")), 0xE3069283u);
  EXPECT_EQ(crc32c(bytesOf("")), 0u);
  EXPECT_EQ(crc32c(bytesOf("56789"), crc32c(bytesOf("1234"))), 0xE3069283u);
}

// The instruction's eight bytes at a time, three parts side by side on long runs, give the table's result at
// every length and alignment.
TEST(Crc32c, TheProcessorsInstructionAgreesWithTheTable) {
  std::mt19937 rng(32);
  std::vector<std::uint8_t> bytes(60'000);
  for (std::uint8_t& b : bytes) b = std::uint8_t(rng());
  std::vector<std::size_t> sizes = {767,    768,    769,    3 * 256 + 8,
                                    24'575, 24'576, 24'577, 2 * 24'576 + 3 * 256 + 13};
  for (std::size_t size = 0; size <= 300; size += 1 + size / 4) sizes.push_back(size);
  for (std::size_t from = 0; from < 9; ++from)
    for (std::size_t size : sizes) {
      SCOPED_TRACE(testing::Message() << from << "+" << size);
      const Bytes part = Bytes(bytes).subspan(from, size);
      EXPECT_EQ(crc32c(part, 7), crc32cbytewise(part, 7));
    }
}

}  // namespace
}  // namespace sorvane
