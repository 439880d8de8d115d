#include "engine/crc32.h"

#include <gtest/gtest.h>

#include <string_view>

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

}  // namespace
}  // namespace sorvane
