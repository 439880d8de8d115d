#pragma once
// What one token of book text is. Every position a book stores (tag starts and ends, line and block starts,
// postings, hits, annotations) counts tokens by the rules here, so the reader must split and cost tokens
// exactly as the stored tables were counted. The unit also parses markup tags, splits attribute paths and
// balances the markup of excerpts.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/basetype.h"
#include "engine/diacritic.h"

namespace sorvane {

// Character classes of one UTF-16 unit (ranges inclusive).
constexpr bool isalphabetic(char16_t c) {
  return c < 0x1FFF;
}
// An ASCII letter, or a unit below U+2000 that folds to another unit: "é" is a letter, "α" is not.
inline bool IsLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c < 0x2000 && FoldTable[c] != c);
}
constexpr bool iscjk(char16_t c) {
  return (c >= 0x3400 && c <= 0x9FF0) || (c >= 0x2FF0 && c <= 0x2FFF) || (c >= 0xD800 && c <= 0xDFFF) ||
         (c >= 0x3040 && c <= 0x3FFF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF);
}
constexpr bool isfullwidthpunct(char16_t c) {
  return (c >= 0xFF00 && c <= 0xFFEE) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE50 && c <= 0xFE6F);
}
constexpr bool istibetan(char16_t c) {
  return c >= 0x0F00 && c <= 0x0FFF;
}
constexpr bool istibetanmark(char16_t c) {
  return c >= 0x0F0D && c <= 0x0F11;
}
// Ideographic description characters.
constexpr bool isidc(char16_t c) {
  return c >= 0x2FF0 && c <= 0x2FFF;
}
// High surrogates of the planes from U+20000 on; those of U+10000..U+1FFFF are not paired by the tokenizer.
constexpr bool isplane2lead(char16_t c) {
  return c >= 0xD840 && c <= 0xDBFF;
}
constexpr bool iswildcard(char16_t c) {
  return c == u'?' || c == u'*';
}
constexpr bool isqueryideograph(char16_t c) {
  return iscjk(c) || iswildcard(c) || isfullwidthpunct(c);
}

// True iff the text, after one leading "<" and then one leading "/", names one of the inline formatting
// tags (亮 頁 粗 註 聯 連 維 HL PN BOLD RM LINK SLINK NOTE). The name runs to the first blank, ">" or the
// end.
bool IsInlineTag(std::u16string_view text);

// The number of positions a token takes, decided from `fromTokenStart`, the text from the token's first unit
// to the end of the text: a text beginning "<" costs 0 when its second or third unit is "_" or when it names
// an inline tag, else 4 (an unclosed "<" too); any other token costs 1. This is the one cost rule of the
// reader: everything that converts between text and stored positions goes through it.
std::int32_t tokencost(std::u16string_view fromTokenStart);

// Splits a UTF-16 text into tokens. It does not own the text: the text must stay alive and unchanged while
// the tokenizer and the views it returns are in use. The text ends at its first U+0000; reading at the end
// sees U+0000.
class TTokenizer {
 public:
  TTokenizer() = default;
  explicit TTokenizer(std::u16string_view text) { settext(text); }

  // Restarts on a new text.
  void settext(std::u16string_view text);
  // Restarts on a text known to hold no U+0000 (a block of the text store, which ends at its first one): its
  // end is its size, not searched for. A walk of a few tokens into a long text then costs those tokens only.
  // REQUIRES the text holds no U+0000.
  void setwholetext(std::u16string_view text);

  // The next token, a view into the text; "" at the end.
  std::u16string_view NextToken();
  // The next blank-separated field; a field opened by a double quote runs through the next double quote
  // (or to the end) and keeps both quotes. "" at the end.
  std::u16string_view NextField();

  bool eof() const { return current_ >= text_.size(); }
  // Steps over units U+0001..U+0020. At the end of the text it stays at the end.
  void skipblanks();

  // Unit offsets into the text: where the last token began, and the next unit to read.
  std::size_t tokenstart() const { return tokenStart_; }
  std::size_t position() const { return current_; }
  std::u16string_view text() const { return text_; }
  // The cost of the last token (see tokencost).
  std::int32_t tokencost() const { return sorvane::tokencost(text_.substr(tokenStart_)); }

  // Tests of the unit at the current position.
  bool IsQuote() const { return cur() == u'"'; }
  bool IsSpace() const { return isSpace(cur()); }
  bool IsDigit() const { return isDigit(cur()); }
  bool IsDelimiter() const { return isDelimiter(cur(), u'.'); }
  bool IsDelimiterSlash() const { return isDelimiter(cur(), u'/'); }
  bool IsOpenBracket() const { return isOpenBracket(cur()); }
  bool IsCloseBracket() const { return isCloseBracket(cur()); }
  bool isalphabetic() const { return sorvane::isalphabetic(cur()); }
  bool IsLetter() const { return sorvane::IsLetter(cur()); }
  bool iscjk() const { return sorvane::iscjk(cur()); }
  bool isfullwidthpunct() const { return sorvane::isfullwidthpunct(cur()); }
  bool istibetan() const { return sorvane::istibetan(cur()); }
  bool istibetanmark() const { return sorvane::istibetanmark(cur()); }

 private:
  // Where the last search for a closer started and where it found one (the text size when none). The text
  // never changes and the tokenizer only moves forward, so a later search from a point between the two has
  // the same answer: an unclosed "<" or "&" costs one scan of the text, not one per occurrence.
  struct CloserCache {
    std::size_t from = SIZE_MAX;
    std::size_t found = 0;
  };

  static constexpr bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
  static constexpr bool isSpace(char16_t c) { return c <= 0x0020 || (c >= 0x0F0B && c <= 0x0F11); }
  static constexpr bool isOpenBracket(char16_t c) { return c == u'<' || c == u'[' || c == u'(' || c == u'{'; }
  static constexpr bool isCloseBracket(char16_t c) {
    return c == u'>' || c == u']' || c == u')' || c == u'}';
  }
  static constexpr bool isDelimiter(char16_t c, char16_t dot) {
    return c < u'-' || c == u'?' || c == u';' || c == dot || c == u',' || isCloseBracket(c) ||
           isOpenBracket(c);
  }

  char16_t at(std::size_t i) const { return i < text_.size() ? text_[i] : u'\0'; }
  char16_t cur() const { return at(current_); }
  std::u16string_view token() const { return text_.substr(tokenStart_, current_ - tokenStart_); }

  void takeBlankRun();
  void takeBracketed(char16_t opener);
  void takeRun(char16_t first);
  void takeDescriptionSequence();
  std::size_t findCloser(char16_t closer);

  std::u16string_view text_;
  std::size_t tokenStart_ = 0;
  std::size_t current_ = 0;
  CloserCache tagCloser_;     // ">"
  CloserCache entityCloser_;  // ";"
};

// Consumes tokens while the budget is at least 1, each taking its cost from the budget; stops also at the end
// of the text. This is how a stored position is walked to in a text.
void AdvanceTokens(TTokenizer& tokenizer, std::int32_t budget);

// Parses the text between "<" and ">" (both excluded). Of several attributes of one name the first is kept;
// at most 12 are kept. Duplicates and a thirteenth attribute are reported through ReportMessage.
TTag ParseTag(std::u16string_view text);

// Parses the first name=value pair of an attribute text into `attribute` and returns the units consumed
// (0 for an empty text). A text without "=" is consumed whole and leaves the name empty.
std::int32_t ParseAttribute(std::u16string_view text, TAttribute& attribute);

// Index of the first attribute named exactly `name`, -1 when none.
std::int32_t IndexOfAttribute(const TTag& tag, std::u16string_view name);

// Splits "tag.attribute=value": "PN.id=3" gives (PN, id, 3), "id=3" (, id, 3), "PN" (PN, , ).
void splitattrpath(std::u16string_view text, std::u16string& tagname, std::u16string& attributename,
                   std::u16string& value);

// Makes an excerpt's markup balanced: openers for unmatched closing tags go in front, closers for tags left
// open go behind (innermost first), and every "&lac;" is removed.
std::u16string BalanceTags(std::u16string_view text);

// True iff the text holds "?" or "*".
bool haswildcard(std::u16string_view text);
// The text without the "?" and "*" at both ends.
std::u16string trimwildcards(std::u16string_view text);

}  // namespace sorvane
