// Texts the formatter builds from the book's tag occurrences: the heading of a position, the two citations
// of a copied excerpt, the term list page of a dictionary scheme and the book file named by a link.

#include <filesystem>

#include "engine/codeconv.h"
#include "engine/multilingual.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "engine/widetext.h"
#include "render/textformatter.h"

namespace sorvane {
namespace {

std::u16string lowerhex(std::uint32_t v) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%x", unsigned(v));
  return std::u16string(digits, digits + std::char_traits<char>::length(digits));
}

}  // namespace

// The text comes from a file, so it is never handed to printf.
std::u16string formatlocalized(std::u16string_view text, std::u16string_view argument) {
  std::u16string out;
  bool placed = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    if (text[i + 1] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < text.size() && (text[j] == u'-' || text[j] == u'.' || (text[j] >= u'0' && text[j] <= u'9')))
      ++j;
    if (!placed && j < text.size() && (text[j] == u'd' || text[j] == u's')) {
      out += argument;
      placed = true;
      i = j;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::u16string TTextFormatter::captionat(std::u16string_view tag, std::int32_t voff,
                                         std::int32_t mode) const {
  std::int32_t ref = book_.tagref(tag, 0);
  if (ref == TSorvaneDB::kNoRef || !book_.tagrefat(voff, ref)) return {};
  return StripTags(book_.tagcaption(ref, mode, 0));
}

std::u16string TTextFormatter::MergeHeading(std::int32_t voff) const {
  if (voff == 0) return {};
  return codeconv::convert(book_.expandtemplate(voff, book_.headingat(voff)), convmode_);
}

std::u16string TTextFormatter::CitationText(std::int32_t start, std::int32_t end,
                                            std::u16string_view excerpt) const {
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on chains of literal + string. The excerpt
  // comes as the viewer shows it, in its script already; the book's own texts are put in the same script.
  std::u16string out = u"《";
  for (const std::u16string& piece :
       {captionat(u"編", start, convmode_), std::u16string(u"》：「"), StripTags(excerpt),
        std::u16string(u"」（《"), codeconv::convert(book_.title(), convmode_), std::u16string(u"》精第"),
        captionat(u"精裝", start, convmode_), std::u16string(u"冊，p.")})
    out += piece;
  const std::u16string first = captionat(u"頁", start, convmode_);
  const std::u16string last = captionat(u"頁", end, convmode_);
  out += first;
  if (last != first) out += u" ~ p." + last;
  return out + u"）";
}

// "$_;" is put in after the template is expanded, so that the excerpt's own text is never read as fields;
// nor is it converted again: it comes in the viewer's script already (a second conversion would carry 馀 on
// to 餘).
std::u16string TTextFormatter::CitationHeading(std::int32_t start, std::int32_t end,
                                               std::u16string_view excerpt) const {
  static constexpr std::u16string_view kExcerptField = u"$_;";
  const std::u16string templ = captionat(u"引", start, 0);
  const auto expanded = [&](std::u16string_view part) {
    return codeconv::convert(book_.expandtemplaterange(start, end, 0, part), convmode_);
  };
  if (templ.find(kExcerptField) == std::u16string::npos) return std::u16string(excerpt) + expanded(templ);
  std::u16string out;
  std::size_t from = 0;
  for (std::size_t at; (at = templ.find(kExcerptField, from)) != std::u16string::npos;
       from = at + kExcerptField.size())
    out += expanded(std::u16string_view(templ).substr(from, at - from)) + std::u16string(excerpt);
  return out + expanded(std::u16string_view(templ).substr(from));
}

std::u16string TTextFormatter::BuildTermList() const {
  if (!activescheme_ || activescheme_->query.empty()) return {};
  const TIntList& entries = activescheme_->results;
  const std::int32_t total = entries.getcount();
  std::u16string page;
  for (std::int32_t j = 0; j < total; ++j) {
    const std::int32_t ref = entries.get(j);
    page +=
        u"<LINK dn=\"$" + lowerhex(std::uint32_t(ref)) + u"\">" + book_.tagcaption(ref, 0, 0) + u"</LINK> ";
    if (j + 1 >= kTermListLimit && j + 1 < total) {
      page += u"\r\n" + formatlocalized(TranslateStr(u"termcountexceed"), IntToStr(total));
      break;
    }
  }
  if (page.empty()) return formatlocalized(TranslateStr(u"termnotfound"), activescheme_->query);
  return page + formatlocalized(TranslateStr(u"totaltermfound"), IntToStr(total));
}

// A link names another book as "name?target": the file name + ".vdb" beside the current book, "_suffix" for
// the current book's identifier + "_suffix", "*" for the current book's file name cut before its first "_".
// A stored link may name any book of the folder, never a path out of it. Names taken from the current book
// keep its bytes (the text form of a file name), so they name its neighbours even when they are no UTF-8.
std::filesystem::path TTextFormatter::LinkDatabaseName(std::u16string& link) const {
  const std::size_t question = link.find(u'?');
  if (question == std::u16string::npos) return {};
  std::u16string name = link.substr(0, question) + u".vdb";
  if (name.starts_with(u'_')) {
    name.insert(0, decodeFileName(book_.identifier()));
  } else if (name.starts_with(u'*')) {
    const std::u16string own = decodeFileName(book_.filename().filename().native());
    const std::size_t underscore = own.find(u'_');
    name = underscore == std::u16string::npos ? own : own.substr(0, underscore) + u".vdb";
  }
  if (name.find_first_of(u"/\\:") != std::u16string::npos || name.find(u'\0') != std::u16string::npos)
    return {};
  link.erase(0, question + 1);
  std::filesystem::path path(encodeFileName(name));
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) path = book_.bookfolder() / path;
  return path;
}

}  // namespace sorvane
