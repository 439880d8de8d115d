// Style lines and the style stack of the text viewer.

#include "render/viewerstyle.h"

#include <gtest/gtest.h>

#include "engine/textcodec.h"

namespace sorvane {
namespace {

const TStyleValue kBase{u"Base", 12, 0x112233, 0};

TEST(ParseStyle, FieldsAreReadByTheNumberOfCommas) {
  struct Case {
    const char16_t* value;
    TStyleValue expected;
  } cases[] = {
      {u"Tahoma,1.5,$FF,1", {u"Tahoma", 18, 0xFF, 1}},
      {u"Tahoma,1.5", {u"Tahoma", 12, 0x112233, 0}},  // the size is not read without a colour field
      {u"Tahoma", kBase},                             // no comma: the value is ignored
      {u",2,$7F3F00,6", {u"", 24, 0x7F3F00, 6}},
      {u"Song,0.5,255", {u"Song", 6, 255, 0}},
      {u"Song,x,y,z", {u"Song", 0, 0, 0}},  // fields that are not numbers read 0
      {u"Song,1,-1", {u"Song", 12, 0xFFFFFFFF, 0}},
      {u"Song,1,$0F0FFF,8", {u"Song", 12, 0x0F0FFF, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.value));
    EXPECT_EQ(parsestyle(c.value, kBase, 12), c.expected);
  }
}

TEST(ParseStyle, FlagsStartAtZeroAndSizeScalesFrom16WithoutABaseFont) {
  TStyleValue bold = kBase;
  bold.flags = 1;
  EXPECT_EQ(parsestyle(u"A,1,0", bold, 12).flags, 0);
  EXPECT_EQ(parsestyle(u"A,1.5,0", kBase, 0).size, 24);
}

TEST(ParseStyle, LinesSplitAtTheFirstEquals) {
  std::u16string tag, value;
  ASSERT_TRUE(splitstyleline(u"書名=Song,1,$FF=x", tag, value));
  EXPECT_EQ(tag, u"書名");
  EXPECT_EQ(value, u"Song,1,$FF=x");
  EXPECT_FALSE(splitstyleline(u"no equals", tag, value));
}

TEST(StyleStack, DeepPushesAreCountedAndUseTheBaseStyle) {
  TStyleStack stack;
  EXPECT_EQ(stack.current(5), 0);
  stack.push(0);
  for (int i = 1; i <= 10; ++i) {
    stack.push(i % 4 + 1);
    SCOPED_TRACE(i);
    EXPECT_EQ(stack.current(5), i < TStyleStack::kDepth ? i % 4 + 1 : 0);
  }
  for (int i = 0; i < 10; ++i) stack.pop();
  EXPECT_EQ(stack.depth(), 0);
  EXPECT_FALSE(stack.pop());
  stack.push(7);  // not below the style count
  EXPECT_EQ(stack.current(5), 0);
  stack.popall();
  EXPECT_EQ(stack.depth(), 0);
}

}  // namespace
}  // namespace sorvane
