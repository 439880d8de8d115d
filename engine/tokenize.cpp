/*
 * Splits UTF-16 book text into tokens, gives each token a position cost and parses the markup
 * inside tags. TTokenizer moves forward only over a view it does not own, picks a token rule from
 * the first unit, and caches closer searches. tokencost and AdvanceTokens turn token counts into
 * offsets. ParseTag reads a tag's name through parseTagName and then calls ParseAttribute
 * repeatedly on the rest. BalanceTags reuses ParseTag to pair the opening and closing tags of an
 * excerpt.
 */
#include "engine/tokenize.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/basetype.h"
#include "engine/widetext.h"

namespace sorvane {
namespace {

// Names are compared exactly after IsInlineTag strips "<" and "/". kLongestInlineTag must stay the
// length of the longest entry, SLINK.
constexpr std::u16string_view kInlineTags[] = {u"亮", u"頁", u"粗",   u"註", u"聯",   u"連",    u"維",
                                               u"HL", u"PN", u"BOLD", u"RM", u"LINK", u"SLINK", u"NOTE"};
constexpr std::size_t kLongestInlineTag = 5;

// Tag names behind a leading "_" are kept to this many units.
constexpr std::size_t kMaxUnderscoreName = 256;

constexpr bool isOpener(char16_t c) {
  return c == u'<' || c == u'"' || c == u'\'' || c == u'&';
}

// The closer of a bracketed token: only the four openers start one.
constexpr char16_t closerOf(char16_t opener) {
  switch (opener) {
    case u'<':
      return u'>';
    case u'&':
      return u';';
    case u'"':
    case u'\'':
      return opener;
    default:
      return u'\0';
  }
}

// Reads past the end give U+0000, so a look at the next unit or two needs no bounds check.
char16_t unitAt(std::u16string_view text, std::size_t i) {
  return i < text.size() ? text[i] : u'\0';
}

}  // namespace

bool IsInlineTag(std::u16string_view text) {
  if (text.starts_with(u'<')) text.remove_prefix(1);
  if (text.starts_with(u'/')) text.remove_prefix(1);
  // No inline name is longer than five units, so the search for the name's end stops there: an unclosed "<"
  // must not cost a scan to the end of the text.
  const std::u16string_view head = text.substr(0, kLongestInlineTag + 1);
  // When neither unit is found, the name is the whole six-unit head and is rejected: "<SLINKS"
  // fails, while "<SLINK>" matches.
  const std::u16string_view name = head.substr(0, std::min(head.find(u' '), head.find(u'>')));
  if (name.size() > kLongestInlineTag) return false;
  return std::find(std::begin(kInlineTags), std::end(kInlineTags), name) != std::end(kInlineTags);
}

std::int32_t tokencost(std::u16string_view fromTokenStart) {
  if (!fromTokenStart.starts_with(u'<')) return 1;
  // Units 1 and 2 cover both "<_x" and "</_x", which parseTagName marks zero-width.
  if (unitAt(fromTokenStart, 1) == u'_' || unitAt(fromTokenStart, 2) == u'_') return 0;
  return IsInlineTag(fromTokenStart) ? 0 : 4;
}

void TTokenizer::settext(std::u16string_view text) {
  // Cutting at the first U+0000 makes eof() agree with the text's end. The caches are reset
  // because their offsets belong to the old text.
  text_ = text.substr(0, text.find(u'\0'));
  tokenStart_ = 0;
  current_ = 0;
  tagCloser_ = {};
  entityCloser_ = {};
}

std::u16string_view TTokenizer::NextToken() {
  tokenStart_ = current_;
  const char16_t c = cur();
  // At the end, cur() is U+0000, which counts as space, so nothing is taken and the token is "".
  if (isSpace(c)) {
    takeBlankRun();
  } else if (c < 0x1FFF) {
    if (isOpener(c)) {
      takeBracketed(c);
    } else {
      takeRun(c);
    }
  } else if (isidc(c)) {
    takeDescriptionSequence();
  } else if (isplane2lead(c)) {
    // A lead unit standing last in the text is a token of its own.
    current_ += current_ + 1 < text_.size() ? 2 : 1;
  } else {
    ++current_;
  }
  return token();
}

void TTokenizer::takeBlankRun() {
  while (!eof() && isSpace(cur())) ++current_;
}

std::size_t TTokenizer::findCloser(char16_t closer) {
  CloserCache* cache = closer == u'>' ? &tagCloser_ : closer == u';' ? &entityCloser_ : nullptr;
  // A cached search is reused only if it started at or before here and found its closer at or
  // after here. In "<a <b <c" with no ">", the search from 0 finds the end, and the searches from
  // 3 and 6 reuse that answer.
  if (cache != nullptr && cache->from <= current_ && cache->found >= current_) return cache->found;
  std::size_t found = std::min(text_.find(closer, current_), text_.size());
  if (cache != nullptr) *cache = {current_, found};
  return found;
}

// The scan starts at the opener itself, so a quote (its own closer) is always a token of one unit.
void TTokenizer::takeBracketed(char16_t opener) {
  const std::size_t closer = findCloser(closerOf(opener));
  // An unclosed opener is a token of one unit, so the text after it is still tokenized.
  current_ = closer < text_.size() ? closer + 1 : current_ + 1;
}

// A word (a letter, then letters and digits), a number (a digit, then digits and dots), a Tibetan syllable
// (also taken into a digit or punctuation run), or a single unit.
void TTokenizer::takeRun(char16_t first) {
  const bool letterRun = sorvane::IsLetter(first);
  const bool digitRun = isDigit(first);
  for (;;) {
    const char16_t c = cur();
    // This is checked after every step, so a blank, a unit from U+1FFF on or an opener ends any
    // run, a Tibetan one too.
    if (eof() || isSpace(c) || c >= 0x1FFF || isOpener(c)) return;
    ++current_;
    const char16_t n = cur();
    if (letterRun) {
      if (sorvane::IsLetter(n) || isDigit(n)) continue;
      return;
    }
    // Outside letter runs, a following Tibetan unit extends the token unless it is one of the
    // marks U+0F0D..U+0F11.
    if (sorvane::istibetan(n)) {
      if (sorvane::istibetanmark(n)) return;
      continue;
    }
    // "3.14a" gives "3.14", then "a".
    if (digitRun && (isDigit(n) || n == u'.')) continue;
    return;
  }
}

// Every description character counts as taking two components, the three-component ones too: the stored
// positions were counted that way.
void TTokenizer::takeDescriptionSequence() {
  // Each IDC subtracts one and each other unit adds one; the sequence ends when the counter
  // reaches 1. An IDC then A, B goes -1, 0, 1 and takes three units; two IDCs then three units go
  // -1, -2, -1, 0, 1 and take five.
  int counter = 0;
  do {
    counter += isidc(cur()) ? -1 : 1;
    ++current_;
  } while (counter != 1 && !eof());
}

std::u16string_view TTokenizer::NextField() {
  takeBlankRun();
  if (eof()) return {};
  tokenStart_ = current_;
  if (IsQuote()) {
    // An unclosed quote runs the field to the end of the text.
    const std::size_t close = text_.find(u'"', current_ + 1);
    current_ = close == std::u16string_view::npos ? text_.size() : close + 1;
  } else {
    while (!eof() && !isSpace(cur())) ++current_;
  }
  return token();
}

void TTokenizer::skipblanks() {
  while (!eof() && cur() <= 0x0020) ++current_;
}

void AdvanceTokens(TTokenizer& tokenizer, std::int32_t budget) {
  // Zero-cost tokens leave the budget unchanged, so tags before a counted token are walked over:
  // budget 1 on "<HL>word" takes "<HL>" and then "word". A budget of 0 or less takes nothing.
  while (budget >= 1) {
    tokenizer.NextToken();
    budget -= tokenizer.tokencost();
    if (tokenizer.eof()) return;
  }
}

std::int32_t ParseAttribute(std::u16string_view text, TAttribute& attribute) {
  attribute = {};
  if (text.empty()) return 0;
  const std::u16string_view scanned = text.substr(0, text.find(u'\0'));
  const std::size_t equals = scanned.find(u'=');
  // An attribute with an empty name is what makes ParseTag stop.
  if (equals == std::u16string_view::npos) return clampToInt32(std::int64_t(text.size()));

  std::u16string_view name = widetrimblanks(scanned.substr(0, equals));
  if (name.starts_with(u'_')) {
    name.remove_prefix(1);
    attribute.underscore = 1;
  }
  attribute.name = name;

  std::size_t start = equals + 1;
  const char16_t first = unitAt(scanned, start);
  const bool quoted = first == u'\'' || first == u'"';
  const char16_t delimiter = quoted ? first : u' ';
  if (quoted) ++start;
  const std::size_t end = scanned.find(delimiter, start);
  // With no closing delimiter, an unquoted value takes the rest, while an unclosed quoted value
  // stays empty; both consume the whole text.
  if (end == std::u16string_view::npos) {
    if (!quoted) attribute.value = scanned.substr(start);
    return clampToInt32(std::int64_t(text.size()));
  }
  attribute.value = scanned.substr(start, end - start);
  // For `id="3" x=4`: "=" is at 2, the value starts at 4 and the quote closes at 5, so 6 units are
  // consumed and " x=4" is left.
  return clampToInt32(std::int64_t(end) + 1);
}

std::int32_t IndexOfAttribute(const TTag& tag, std::u16string_view name) {
  const std::int32_t count = std::clamp(tag.count, 0, TTag::kMaxAttributes);
  for (std::int32_t i = 0; i < count; ++i) {
    if (tag.attributes[i].name == name) return i;
  }
  return -1;
}

namespace {

// The name part of a tag text: kind and raw name, with the "_" of a private tag taken off.
void parseTagName(std::u16string_view text, std::size_t blank, TTag& tag) {
  // kind becomes 1 for a leading "/" and 2 for a trailing one; the trailing test runs last, so it
  // wins.
  if (text.starts_with(u'/')) tag.kind = 1;
  std::u16string_view raw = text.substr(0, blank);
  // With no blank, the raw name is the whole text, so "br/" gives "br".
  if (blank == std::u16string_view::npos && raw.ends_with(u'/')) {
    raw.remove_suffix(1);
    tag.kind = 2;
  }
  if (text.ends_with(u'/')) tag.kind = 2;

  // "/_note" gives rawname "/note" and name "note"; the part after "_" is cut to 256 units.
  if (tag.kind == 1 && unitAt(raw, 1) == u'_') {
    tag.rawname = u"/";
    tag.rawname += raw.substr(2, kMaxUnderscoreName);
    tag.zerowidth = 1;
  } else if (tag.kind != 1 && raw.starts_with(u'_')) {
    tag.rawname = raw.substr(1, kMaxUnderscoreName);
    tag.zerowidth = 1;
  } else {
    tag.rawname = raw;
  }
  tag.name = tag.kind == 1 && !tag.rawname.empty() ? tag.rawname.substr(1) : tag.rawname;
  if (IsInlineTag(tag.name)) tag.zerowidth = 1;
}

bool yieldsAttribute(std::u16string_view text) {
  TAttribute attribute;
  // A thirteenth attribute is reported only if ParseAttribute would really take one with a name.
  return ParseAttribute(text, attribute) >= 1 && !attribute.name.empty();
}

}  // namespace

TTag ParseTag(std::u16string_view text) {
  TTag tag;
  const std::size_t blank = text.find(u' ');
  parseTagName(text, blank, tag);

  // Without a blank the whole text is read for attributes too.
  std::u16string_view rest = widetrimblanks(blank == std::u16string_view::npos ? text : text.substr(blank));
  for (;;) {
    TAttribute attribute;
    const std::int32_t consumed = ParseAttribute(rest, attribute);
    // A text without "=", or one starting with "=", gives an empty name and ends the attributes.
    if (consumed < 1 || attribute.name.empty()) return tag;
    rest.remove_prefix(std::min(std::size_t(consumed), rest.size()));
    if (IndexOfAttribute(tag, attribute.name) >= 0) {
      ReportMessage(u"duplicate attribute:" + std::u16string(text));
      continue;
    }
    tag.attributes[tag.count++] = std::move(attribute);
    if (tag.count == TTag::kMaxAttributes) {
      if (yieldsAttribute(rest)) ReportMessage(u"too many attributes:" + std::u16string(text));
      return tag;
    }
  }
}

void splitattrpath(std::u16string_view text, std::u16string& tagname, std::u16string& attributename,
                   std::u16string& value) {
  tagname.clear();
  attributename.clear();
  value.clear();
  const std::size_t equals = text.find(u'=');
  const bool hasValue = equals != std::u16string_view::npos;
  if (hasValue) {
    // Only the first "=" splits, and the dot is sought before it: "PN.id=3.5" gives (PN, id, 3.5).
    value = text.substr(equals + 1);
    text = text.substr(0, equals);
  }
  const std::size_t dot = text.find(u'.');
  if (dot != std::u16string_view::npos) {
    tagname = text.substr(0, dot);
    attributename = text.substr(dot + 1);
  } else if (hasValue) {
    attributename = text;
  } else {
    tagname = text;
  }
}

std::u16string BalanceTags(std::u16string_view text) {
  std::vector<std::u16string> open;  // innermost last
  std::u16string openers;
  for (std::size_t lt = text.find(u'<'); lt != std::u16string_view::npos;) {
    const std::size_t gt = text.find(u'>', lt + 1);
    // A "<" without ">" is parsed to the end of the text, and the walk stops there.
    const TTag tag = ParseTag(text.substr(lt + 1, gt == std::u16string_view::npos ? gt : gt - lt - 1));
    if (tag.rawname.starts_with(u'/')) {
      if (!open.empty() && open.back() == tag.name) {
        open.pop_back();
      } else {
        // Inserting at the front keeps the nesting: "</a></b>" puts "<b><a>" in front.
        openers.insert(0, u"<" + tag.name + u">");
      }
    } else if (tag.kind == 0) {
      open.push_back(tag.name);
    }
    if (gt == std::u16string_view::npos) break;
    lt = text.find(u'<', gt + 1);
  }
  std::u16string result = std::move(openers);
  // Tags are balanced on the original text; "&lac;" is removed only from the returned copy.
  result += widereplaceall(u"&lac;", u"", text);
  // Closers run from the innermost outward: "<a><b>x" gets "</b></a>".
  for (auto it = open.rbegin(); it != open.rend(); ++it) result += u"</" + *it + u">";
  return result;
}

bool haswildcard(std::u16string_view text) {
  return text.find_first_of(u"?*") != std::u16string_view::npos;
}

std::u16string trimwildcards(std::u16string_view text) {
  while (!text.empty() && iswildcard(text.front())) text.remove_prefix(1);
  while (!text.empty() && iswildcard(text.back())) text.remove_suffix(1);
  return std::u16string(text);
}

}  // namespace sorvane
