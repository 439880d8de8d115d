#pragma once
// The book the result-grid tests read: 32 volumes (卷) with an author attribute "au", three lines each (a
// title, a filler line, a line of hits of 甲), Latin words for a token list and a topic table. Its pages:
//   目錄  "*"     a contents tree over the volumes
//   卷次  "*卷"   hits per volume, counted by full text (the count column shows), column "au", framed
//                 captions "<au>：" + caption + "》"
//   卷名  "$卷"   the volumes as dictionary entries (the count column hidden), column "au"
//   詞    "~"     the Latin tokens
//   地名  "^地名" the topics 山 (volumes 3 and 1) and 水 (volume 2)
// and the context page 詞形. 甲 stands once in each volume but 5 (40 times) and 9 (12 times): 82 hits in 32
// volumes, an average of 2.5625, so volume 9 is above 4 times the average and volume 5 above 8 times.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/bookmaker.h"
#include "tests/support/tagwriter.h"
#include "tests/support/textwriter.h"

namespace sorvane::test {

inline constexpr int kVolumes = 32;
inline constexpr int kLinesPerVolume = 3;

inline int hitsInVolume(int volume) {
  return volume == 5 ? 40 : volume == 9 ? 12 : 1;
}

// The text followed by n in decimal digits ("卷" and 7: "卷7").
inline std::u16string numbered(std::u16string_view text, int n) {
  const std::string digits = std::to_string(n);
  std::u16string out(text);
  out.append(digits.begin(), digits.end());
  return out;
}

// The value of "au" of volume k.
inline std::u16string authorOf(int volume) {
  return numbered(u"A", volume % 3);
}

inline std::vector<std::u16string> resultBookLines() {
  std::vector<std::u16string> lines = {
      u"<TREE n=\"目錄\" s=\"*\" t=\"卷.\" /><TREE n=\"卷次\" s=\"*卷\" o=\"au\" pf=\"$卷.au;：\" sf=\"》\" "
      u"/>"
      u"<TREE n=\"卷名\" s=\"$卷\" o=\"au\" /><TREE n=\"詞\" s=\"~\" /><TREE n=\"地名\" s=\"^地名\" />"};
  for (int k = 1; k <= kVolumes; ++k) {
    lines.push_back(numbered(u"<卷 t=\"卷", k) + u"\" au=\"" + authorOf(k) + numbered(u"\">卷", k));
    lines.push_back(k == 1 ? u"apple banana" : k == 2 ? u"cherry apple" : u"乙乙");
    lines.push_back(std::u16string(std::size_t(hitsInVolume(k)), u'甲') + u"乙</卷>");
  }
  // The reader never shows a book's last line.
  lines.push_back(u"");
  return lines;
}

// The book at file; its topics name volumes by reference, as the book's own tag lists number them.
inline void writeResultBook(const std::filesystem::path& file) {
  bookwriter::BookOptions options;
  options.title = u"Result Book";
  const bookwriter::TextLayout layout = bookwriter::layoutText(resultBookLines(), options.blockSize);
  const bookwriter::TagIndex index(layout);
  const auto volume = [&](int n) { return std::uint32_t(index.ref(u"卷", n)); };
  bookwriter::BookWriter writer = bookwriter::makeBook(layout, options);
  writer.addSection(
      u"topics",
      bookwriter::directoryImage(
          {{u"地名", bookwriter::topicTable({{u"山", {volume(1), volume(3)}}, {u"水", {volume(2)}}})}}));
  writer.writeTo(file);
}

}  // namespace sorvane::test
