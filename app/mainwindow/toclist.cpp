/*
 * Builds the ePub contents list by asking for tree occurrences 1, 2, … in turn until a caption
 * trims to empty, keeping those whose s is exactly "*", each as t=caption.
 */
#include "app/mainwindow/toclist.h"

#include "engine/basetype.h"
#include "engine/widetext.h"

namespace sorvane {

std::vector<TTocItem> FillToc(const std::function<TTreeOccurrence(std::int32_t n)>& occurrence) {
  std::vector<TTocItem> items;
  for (std::int32_t n = 1; n <= kMaxTagOccurrence; ++n) {
    const TTreeOccurrence tree = occurrence(n);
    const std::u16string caption = widetrim(tree.caption, [](char16_t c) { return c <= u' '; });
    if (caption.empty()) break;
    if (tree.s == u"*") items.push_back({tree.t + u"=" + StripTags(caption), tree.ref});
  }
  return items;
}

}  // namespace sorvane
