/*
 * Depth is both the push count and the slot index, so the first push (from -1) fills slot 0; a
 * ninth push reaches depth 8, stores nothing, and current() answers 0 until it is popped.
 */
#include "render/viewerstyle.h"

namespace sorvane {

void TStyleStack::push(std::int32_t index) {
  ++depth_;
  if (depth_ >= 0 && depth_ < kDepth) entries_[std::size_t(depth_)] = index;
}

bool TStyleStack::pop() {
  if (depth_ <= 0) return false;
  --depth_;
  return true;
}

void TStyleStack::popall() {
  while (pop()) {
  }
}

std::int32_t TStyleStack::current(std::int32_t count) const {
  if (depth_ < 0 || depth_ >= kDepth) return 0;
  const std::int32_t index = entries_[std::size_t(depth_)];
  return index >= 0 && index < count ? index : 0;
}

}  // namespace sorvane
