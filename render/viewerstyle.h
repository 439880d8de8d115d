#pragma once
// The text viewer's stack of styles. The style lines themselves are read by render/stylefont.h.

#include <array>
#include <cstdint>

namespace sorvane {

// The viewer's stack of styles: indices into its font lists, eight deep. Deeper pushes are counted so that
// pops still match, but the base style (index 0) is used while the stack is that deep.
class TStyleStack {
 public:
  static constexpr std::int32_t kDepth = 8;

  // Depth -1 until the base style is pushed.
  std::int32_t depth() const { return depth_; }
  void push(std::int32_t index);
  // False when the stack is at depth 0 or below, which a pop leaves alone.
  bool pop();
  // Back to the base style, depth 0 (a stack not yet used stays as it is).
  void popall();
  // The index of the current style in lists of `count` styles: the top entry, or 0 when the stack is too
  // deep, empty, or the entry is not below `count`.
  std::int32_t current(std::int32_t count) const;

 private:
  std::int32_t depth_ = -1;
  std::array<std::int32_t, kDepth> entries_{};
};

}  // namespace sorvane
