#pragma once
// The small records and routines the whole reader shares: a parsed markup tag with its attributes, the
// book-list entry, the translation of tag names between their Chinese and English forms, and a few text
// routines. The tag parser that fills a TTag lives in the tokenizer unit.

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace sorvane {

// One attribute of a tag.
struct TAttribute {
  std::u16string name;          // as written, without one leading "_"
  std::u16string value;         // without its surrounding quotes
  std::uint8_t underscore = 0;  // 1 when the written name began with "_"
};

// A parsed markup tag: the text between "<" and ">".
struct TTag {
  static constexpr std::int32_t kMaxAttributes = 12;

  std::u16string name;         // without "<", the "/" of a closing tag and a leading "_"
  std::u16string rawname;      // keeps the "/" of a closing tag; a leading "_" is removed ("/_x" gives "/x")
  std::int32_t count = 0;      // attributes in use, 0..12
  std::uint8_t kind = 0;       // 0 opening, 1 closing ("/x"), 2 empty ("x/")
  std::uint8_t zerowidth = 0;  // 1 for "_" names and inline formatting tags: they take no position
  std::array<TAttribute, kMaxAttributes> attributes;  // 0..count-1 in use, the rest empty
};

// One book file of the book list.
struct TDbinfo {
  std::u16string title;        // from the book header
  std::filesystem::path path;  // folder and file name, as the folder listing gave them
  double filedate = 0;         // days since 1899-12-30
  std::int32_t version = 0;    // version stamp of the book header
  std::int64_t size = 0;       // book size from the header
  std::int32_t hits = 0;       // hits in the last search over all books
  std::int32_t marker = 0;     // above 0: the book list shows "*" after the title
  bool updateflag = false;     // a newer file of the book is offered
  std::string updatesource;    // where the newer file is fetched from
};

// Tag names: a name in the other column comes back translated, any other name unchanged. A leading "/" is
// set aside and put back. Names match whole and exactly (case, blanks).
std::u16string TagNameToEnglish(std::u16string_view name);
std::u16string TagNameToChinese(std::u16string_view name);

// The value of the attribute named exactly `name` (the last one if several), "" when there is none.
std::u16string GetAttribute(const TTag& tag, std::u16string_view name);

// The text without every span from "<" through the next ">". An unclosed "<" drops the rest of the text; a
// ">" outside a tag stays.
std::u16string StripTags(std::u16string_view text);
// The first item of a comma list (read by the string list's comma-text rules), one trailing "." removed.
std::u16string firstcommaitem(std::u16string_view text);

// The nearest 32-bit value: positions and counts worked out in 64 bits are stored back in the 32 bits of the
// book format.
constexpr std::int32_t clampToInt32(std::int64_t v) {
  return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
}

// The four bytes in reverse order.
constexpr std::uint32_t SwapBytes32(std::uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

// True iff the text looks like an address the reader may hand to a browser or mail program: plain ASCII
// without blanks or "..", beginning "www.", "news:", "mailto:" (with "@" and a later "."), "http://" or
// "ftp://" (with a "." after the scheme).
bool IsURL(std::u16string_view text);

// Upper-cases a leading "a".."z" in place; anything else is left alone.
void upcasefirst(std::u16string& text);

// The UTF-8 bytes of the text, percent-encoded: "A".."Z", "a".."z", "0".."9", "-", "." and "_" pass, a
// blank becomes "+" or "%20", every other byte "%XX" (upper-case hexadecimal). An unpaired surrogate is
// encoded as U+FFFD.
std::string UrlEncode(std::u16string_view text, bool spaceAsPlus);

// A copy with every "/" replaced by a backslash.
std::u16string slashtobackslash(std::u16string_view text);

// Diagnostics of the tag parser go to a hook that a host may set; without one they are dropped. The hook
// is process-wide and meant for the thread that reads books.
using ReportHook = std::function<void(const std::u16string&)>;
void SetReportHook(ReportHook hook);
void ReportMessage(const std::u16string& text);

}  // namespace sorvane
