// Numbers of the tag language and of links.

#include "render/tagnumber.h"

#include <gtest/gtest.h>

#include "engine/textcodec.h"

namespace sorvane {
namespace {

// tagnumber gives nothing for an empty text, a lone sign, a non-digit, a signed hexadecimal, or
// eleven decimal digits. wholenumber gives -1 for anything outside the non-negative int32 range,
// so "-42" and "2147483648" both give -1.
TEST(TagNumber, ReadsDecimalAndHexadecimalWithinTheirLimits) {
  struct Case {
    std::u16string_view text;
    int base;
    std::optional<std::int64_t> tag;
    std::int32_t whole;
  } cases[] = {
      {u"42", 10, 42, 42},
      {u"-42", 10, -42, -1},
      {u"-", 10, std::nullopt, -1},
      {u"", 10, std::nullopt, -1},
      {u"4a", 10, std::nullopt, -1},
      {u"7fFF", 16, 0x7FFF, 0x7FFF},
      {u"-1", 16, std::nullopt, -1},
      {u"2147483647", 10, 2147483647, 2147483647},
      {u"2147483648", 10, 2147483648, -1},
      {u"FFFFFFFFFF", 16, 0xFFFFFFFFFF, -1},
      {u"12345678901", 10, std::nullopt, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.text));
    EXPECT_EQ(tagnumber(c.text, c.base), c.tag);
    EXPECT_EQ(wholenumber(c.text, c.base), c.whole);
  }
}

}  // namespace
}  // namespace sorvane
