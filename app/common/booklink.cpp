/*
 * Splits a book link at its first question mark into the text before it and after it.
 */
#include "app/common/booklink.h"

namespace sorvane {

TBookLink SplitBookLink(std::u16string_view text) {
  const std::size_t mark = text.find(u'?');
  // Text without a question mark is kept whole as the first part.
  if (mark == std::u16string_view::npos) return {std::u16string(text), {}};
  // For "a?b?c" this gives "a" and "b?c"; the first mark itself is dropped.
  return {std::u16string(text.substr(0, mark)), std::u16string(text.substr(mark + 1))};
}

}  // namespace sorvane
