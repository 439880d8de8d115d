#pragma once
// Small books for the formatter's tests, made from marked-up lines by the book maker, with the layout they
// were written from: the truth of every token's voff.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "render/textformatter.h"
#include "tests/support/bookmaker.h"
#include "tests/support/tempfolder.h"
#include "tests/support/textwriter.h"
#include "tests/support/tokenwriter.h"

namespace sorvane::test {

inline std::string u8(std::u16string_view text) {
  return utf16ToUtf8(text);
}

// How a test book is made: by default with small blocks, so that lines cross block boundaries.
struct BookSetup {
  bookwriter::BookOptions options = smallBlocks();
  std::optional<std::uint32_t> headerLines;            // replaces the true line count in the header
  std::function<void(bookwriter::BookWriter&)> extra;  // adds sections
  std::string file = "book.vdb";
  bool textOnly = false;  // text and tokens alone: for lines whose markup does not nest as a book's does

  static bookwriter::BookOptions smallBlocks() {
    bookwriter::BookOptions options;
    options.blockSize = 256;
    return options;
  }
};

class FormatterBook {
 public:
  explicit FormatterBook(const std::vector<std::u16string>& lines) : FormatterBook(lines, BookSetup()) {}
  FormatterBook(const std::vector<std::u16string>& lines, const BookSetup& setup) {
    layout_ = bookwriter::layoutText(lines, setup.options.blockSize);
    bookwriter::BookWriter writer;
    if (setup.textOnly) {
      bookwriter::addText(writer, layout_, true);
      bookwriter::addTokens(writer, layout_);
    } else {
      writer = bookwriter::makeBook(layout_, setup.options);
    }
    if (setup.headerLines) writer.header.lineCount = *setup.headerLines;
    if (setup.extra) setup.extra(writer);
    path_ = folder_ / setup.file;
    writer.writeTo(path_);
    book_ = TSorvaneDB::Create(path_);
  }

  TSorvaneDB& book() { return *book_; }
  const bookwriter::TextLayout& layout() const { return layout_; }
  const TempFolder& folder() const { return folder_; }

  // The voff of the nth token (from 0) whose text is `text`.
  std::int32_t voffOf(std::u16string_view text, int nth = 0) const {
    for (const auto& token : layout_.tokens)
      if (token.text == text && nth-- == 0) return token.voff;
    throw std::invalid_argument("no such token");
  }

 private:
  TempFolder folder_;
  std::filesystem::path path_;
  bookwriter::TextLayout layout_;
  std::unique_ptr<TSorvaneDB> book_;
};

// The slot's text rendered.
inline std::u16string rendered(TTextFormatter& formatter, std::int32_t i) {
  formatter.RenderSlot(i);
  return formatter.slot(i).Text;
}

// Bookmarks kept by line, with the callbacks the viewer installs for them.
inline void filterbybookmarks(TTextFormatter& formatter, const std::vector<std::int32_t>& bookmarks) {
  formatter.setfiltercallbacks(TTextFormatter::kBookmarks,
                               {[bookmarks](std::int32_t& index, std::int32_t line) {
                                  for (std::size_t i = bookmarks.size(); i-- > 0;)
                                    if (bookmarks[i] < line) return index = std::int32_t(i), bookmarks[i];
                                  return -1;
                                },
                                [bookmarks](std::int32_t& index, std::int32_t line) {
                                  for (std::size_t i = 0; i < bookmarks.size(); ++i)
                                    if (bookmarks[i] > line) return index = std::int32_t(i), bookmarks[i];
                                  return -1;
                                }});
  formatter.setExcerptMode(true);
  formatter.setFilterMode(TTextFormatter::kBookmarks);
}

// "行" and the last digit of i, then tail: a line whose text tells its number. Built by appending: GCC 12
// warns falsely (-Wrestrict) on chains of literal + string.
inline std::u16string numberedline(int i, std::u16string_view tail = u"") {
  std::u16string line(u"行");
  line += char16_t(u'0' + i % 10);
  line += tail;
  return line;
}

// count numbered lines, then an empty last line (which a book never shows).
inline std::vector<std::u16string> numberedLines(int count) {
  std::vector<std::u16string> lines;
  for (int i = 0; i < count; ++i) lines.push_back(numberedline(i));
  lines.push_back(u"");
  return lines;
}

}  // namespace sorvane::test
