// The style stack of the text viewer.

#include "render/viewerstyle.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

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
