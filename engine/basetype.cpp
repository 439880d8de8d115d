/*
 * Translates markup tag names between the Chinese and English columns of one fixed table, and
 * reads a tag's attributes. It also strips markup from text, recognises and percent-encodes
 * addresses, and forwards tag-parser diagnostics to a single process-wide hook that a host may
 * replace.
 */
#include "engine/basetype.h"

#include <algorithm>
#include <utility>

#include "engine/textcodec.h"
#include "engine/widestrings.h"

namespace sorvane {
namespace {

// One row of the name table; translation matches on one member and returns the other.
struct TagNamePair {
  std::u16string_view chinese;
  std::u16string_view english;
};

// Searched in this order; the first whole-name match wins.
constexpr TagNamePair kTagNames[] = {
    {u"亮", u"HL"},
    {u"樹", u"TREE"},
    {u"檔", u"FILE"},
    {u"英文名", u"ENAME"},
    {u"參考資料", u"LINKDB"},
    {u"段", u"PR"},
    {u"集", u"COLLECTION"},
    {u"書", u"BK"},
    {u"粗", u"BOLD"},
    {u"併", u"MERGE"},
    {u"隱", u"HIDE"},
    {u"引", u"EXCERPT"},
    {u"頁", u"PN"},
    {u"頁元", u"PU"},
    {u"註", u"RM"},
    {u"釋", u"RN"},
    {u"聯", u"LINK"},
    {u"維", u"WIKILINK"},
    {u"連", u"SLINK"},
    {u"圖", u"IMAGE"},
    {u"嵌圖", u"EIMAGE"},
    {u"圖片", u"WPIMAGE"},
    {u"摘要頭", u"MERGEHEAD"},
    {u"圖文字", u"IMAGETXT"},
};

// The member pointers choose which column is matched and which is returned.
// TagNameToChinese(u"/BK") sets the "/" aside, finds the row whose English name is "BK", returns
// that row's Chinese name and puts the "/" back in front.
std::u16string translateTagName(std::u16string_view name, std::u16string_view TagNamePair::*from,
                                std::u16string_view TagNamePair::*to) {
  const bool closing = name.starts_with(u'/');
  if (closing) name.remove_prefix(1);
  std::u16string result(name);
  for (const TagNamePair& pair : kTagNames) {
    if (pair.*from == name) {
      result = pair.*to;
      break;
    }
  }
  if (closing) result.insert(0, 1, u'/');
  return result;
}

char16_t asciiLower(char16_t c) {
  // Only ASCII letters change, so non-ASCII text keeps its case.
  return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// 1-based position of the first `c`, 0 when absent.
std::size_t firstPosition(std::u16string_view text, char16_t c) {
  std::size_t at = text.find(c);
  return at == std::u16string_view::npos ? 0 : at + 1;
}

// These bytes pass UrlEncode unescaped; every other byte is escaped, including each byte of a
// multi-byte UTF-8 sequence.
bool isUrlSafe(unsigned char b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
         b == '_';
}

ReportHook& reportHook() {
  // A function-local static is built on first call, so setting or reporting from another unit's
  // static initialisation still finds a constructed hook.
  static ReportHook hook;
  return hook;
}

}  // namespace

std::u16string TagNameToEnglish(std::u16string_view name) {
  return translateTagName(name, &TagNamePair::chinese, &TagNamePair::english);
}

std::u16string TagNameToChinese(std::u16string_view name) {
  return translateTagName(name, &TagNamePair::english, &TagNamePair::chinese);
}

std::u16string GetAttribute(const TTag& tag, std::u16string_view name) {
  // Clamping keeps a count outside 0..12 from reading past the attribute array.
  const std::int32_t count = std::clamp(tag.count, 0, TTag::kMaxAttributes);
  // The search runs backwards so that the last of several attributes with the same name wins.
  for (std::int32_t i = count - 1; i >= 0; --i) {
    if (tag.attributes[i].name == name) return tag.attributes[i].value;
  }
  return {};
}

std::u16string firstcommaitem(std::u16string_view text) {
  TWideStringList items;
  items.setCommaText(text);
  if (items.GetCount() == 0) return {};
  std::u16string first = items.Get(0);
  // Only one trailing "." is removed; "a.." gives "a.".
  if (!first.empty() && first.back() == u'.') first.pop_back();
  return first;
}

std::u16string StripTags(std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t open; (open = text.find(u'<', from)) != std::u16string_view::npos;) {
    result.append(text.substr(from, open - from));
    std::size_t close = text.find(u'>', open);
    // An unclosed "<" ends the output at the text before it.
    if (close == std::u16string_view::npos) return result;
    from = close + 1;
  }
  result.append(text.substr(from));
  return result;
}

bool IsURL(std::u16string_view text) {
  if (text.size() < 5 || text.back() == u'.' || text.find(u"..") != std::u16string_view::npos) return false;
  // This rejects blanks, control characters and anything outside printable ASCII.
  if (std::any_of(text.begin(), text.end(), [](char16_t c) { return c < 33 || c > 126; })) return false;
  std::u16string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), asciiLower);
  if (lower.starts_with(u"www.")) return true;
  // "news:" has 5 characters, so at least two more must follow.
  if (lower.starts_with(u"news:") && lower.size() > 6) return true;
  // "mailto:" contains neither "@" nor ".", so both tests hold exactly when each character appears
  // anywhere after the scheme.
  if (lower.starts_with(u"mailto:") && firstPosition(lower, u'@') >= 2 && firstPosition(lower, u'.') >= 5) {
    return true;
  }
  if (!lower.starts_with(u"http://") && !lower.starts_with(u"ftp://")) return false;
  return firstPosition(lower, u'.') >= 6;
}

void upcasefirst(std::u16string& text) {
  // 32 is the distance between ASCII lower and upper case.
  if (!text.empty() && text[0] >= u'a' && text[0] <= u'z') text[0] = char16_t(text[0] - 32);
}

std::string UrlEncode(std::u16string_view text, bool spaceAsPlus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result;
  // The text is turned into UTF-8 first, so "é" (U+00E9) gives the bytes C3 A9 and so "%C3%A9".
  for (unsigned char b : utf16ToUtf8(text)) {
    if (isUrlSafe(b)) {
      result += char(b);
    } else if (b == ' ') {
      result += spaceAsPlus ? "+" : "%20";
    } else {
      result += '%';
      // The high nibble is written first: byte 0x2F becomes "%2F".
      result += kHex[b >> 4];
      result += kHex[b & 0x0F];
    }
  }
  return result;
}

std::u16string slashtobackslash(std::u16string_view text) {
  std::u16string result(text);
  std::replace(result.begin(), result.end(), u'/', u'\\');
  return result;
}

void SetReportHook(ReportHook hook) {
  reportHook() = std::move(hook);
}

void ReportMessage(const std::u16string& text) {
  // An empty hook drops the message.
  if (reportHook()) reportHook()(text);
}

}  // namespace sorvane
