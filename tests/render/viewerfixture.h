#pragma once
// A viewer showing a small book, laid out on a page of fixed size, with a recording host.

#include <memory>
#include <string>
#include <vector>

#include "engine/notes.h"
#include "render/textviewer.h"
#include "tests/render/formatterbook.h"
#include "tests/render/recordinghost.h"

namespace sorvane::test {

struct ViewerFixture {
  explicit ViewerFixture(const std::vector<std::u16string>& lines, BookSetup setup = BookSetup())
      : made(lines, setup) {
    viewer.setNoteLists({[this] { return &bookmarks; }, [this] { return &markers; },
                         [this] { return &userlinks; }, [this] { return &textnotes; }});
    viewer.loadfont(12, 0, u"");
    viewer.resize(640, 480);
    viewer.setdoc(made.book());
    viewer.doresize();
    viewer.goline(1);
  }

  TTextFormatter& formatter() { return *viewer.formatter(); }
  const DisplaySlot& slot(std::int32_t i) { return formatter().slot(i); }
  // The voff the viewer counts for the nth token of that text: one more than the book's.
  std::int32_t pagevoff(std::u16string_view text, int nth = 0) const { return made.voffOf(text, nth) + 1; }
  // A point inside the first token of a painted slot.
  QPoint firsttokenof(std::int32_t slot) {
    viewer.voffatpoint(TTextViewer::kParagraphStart + 1, this->slot(slot).Position + 1);
    const TTextViewer::THitRect& r = viewer.hitrect(0);
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  FormatterBook made;
  RecordingHost host;
  TNotes bookmarks, markers, userlinks, textnotes;
  TTextViewer viewer{host};
};

inline std::vector<std::u16string> plainlines(int count) {
  std::vector<std::u16string> lines{u"書"};
  for (int i = 1; i <= count; ++i) lines.push_back(numberedline(i, u"文"));
  lines.push_back(u"");
  return lines;
}

}  // namespace sorvane::test
