// Reading the tag-style lines: which fields a style value gives, by the commas it holds, and what its numbers
// make of the base font.

#include "render/stylefont.h"

#include <gtest/gtest.h>

#include "engine/textcodec.h"

namespace sorvane {
namespace {

std::string u8(std::u16string_view text) {
  return utf16ToUtf8(text);
}

TEST(StyleFont, TheCommasDecideWhichFieldsAreRead) {
  const TTagStyle base{u"Base", 10, 0x123456, 0};
  struct Case {
    std::u16string_view value;
    bool withBase;
    TTagStyle expected;
  };
  const Case cases[] = {
      {u"Tahoma,1.5,$FF,1", true, {u"Tahoma", 15, 0xFF, 1}},
      // Without a colour field the size field is not read either.
      {u"Tahoma,1.5", true, {u"Tahoma", 10, 0x123456, 0}},
      // Without any comma the whole value is ignored.
      {u"Tahoma", true, {u"Base", 10, 0x123456, 0}},
      {u"", true, {u"Base", 10, 0x123456, 0}},
      {u",2,$7F3F00", true, {u"", 20, 0x7F3F00, 0}},
      {u"Kai,.75,3", true, {u"Kai", 8, 3, 0}},  // 7.5 rounds to even
      {u"Kai,0.25,$0", true, {u"Kai", 2, 0, 0}},
      {u"Kai, +2 ,$3F", true, {u"Kai", 20, 0x3F, 0}},
      {u"Kai,1,-1,6", true, {u"Kai", 10, kStyleColourUnset, 6}},
      {u"Kai,1,$FFFFFFFF", true, {u"Kai", 10, kStyleColourUnset, 0}},
      // Fields that are no numbers count as 0; the last field runs to the end of the value.
      {u"Kai,big,red,bold", true, {u"Kai", 0, 0, 0}},
      {u"Kai,1,$FF,1,2", true, {u"Kai", 10, 0xFF, 0}},
      {u"Kai,1e99,$FF", true, {u"Kai", 0, 0xFF, 0}},
      {u"Kai,nan,$FF", true, {u"Kai", 0, 0xFF, 0}},
      {u"Kai,1,$1FFFFFFFF", true, {u"Kai", 10, 0, 0}},
      // Before the viewer has a base font, factors scale 16 points and the font keeps its own look.
      {u"Kai,1.5,$1", false, {u"Kai", 24, 1, 0}},
      {u"Kai", false, {u"", 0, kStyleColourUnset, 0}},
  };
  // Flags are never taken over from the base font: a line without them is plain.
  const TTagStyle bold{u"Base", 10, 0x123456, 1};
  EXPECT_EQ(parsestyle(u"Kai,1,$FF", &bold).flags, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.value));
    const TTagStyle style = parsestyle(c.value, c.withBase ? &base : nullptr);
    EXPECT_EQ(u8(style.face), u8(c.expected.face));
    EXPECT_EQ(style.size, c.expected.size);
    EXPECT_EQ(style.colour, c.expected.colour);
    EXPECT_EQ(style.flags, c.expected.flags);
  }
}

TEST(StyleFont, ALineSplitsAtItsFirstEquals) {
  std::u16string tag, value;
  ASSERT_TRUE(splitstyleline(u"案由=Kai,1.5,$AF3F30", tag, value));
  EXPECT_EQ(u8(tag), "案由");
  EXPECT_EQ(u8(value), "Kai,1.5,$AF3F30");
  ASSERT_TRUE(splitstyleline(u"a=b=c", tag, value));
  EXPECT_EQ(u8(tag), "a");
  EXPECT_EQ(u8(value), "b=c");
  EXPECT_FALSE(splitstyleline(u"no style here", tag, value));
  EXPECT_TRUE(tag.empty() && value.empty());
}

}  // namespace
}  // namespace sorvane
