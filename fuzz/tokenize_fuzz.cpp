// Book text (UTF-16 little-endian): the token walk with the cost of each token, the walk to a stored
// position, the field walk, the tag parser on every tag and the balancing of an excerpt's markup.

#include <vector>

#include "engine/tokenize.h"
#include "fuzz/harness.h"

namespace sorvane::fuzz {
namespace {

constexpr std::size_t kRestartedTokens = 64;

struct Token {
  std::size_t start, end;
  std::int32_t cost;
};

// The walk cuts the text up to its first U+0000 into tokens that follow one another without a gap.
std::vector<Token> walkTokens(std::u16string_view text) {
  const std::u16string_view visible = text.substr(0, text.find(u'\0'));
  TTokenizer tokenizer(text);
  std::vector<Token> tokens;
  std::size_t position = 0;
  while (!tokenizer.eof()) {
    const std::u16string_view token = tokenizer.NextToken();
    check(tokenizer.tokenstart() == position, "a token begins where the last one ended");
    check(!token.empty() && tokenizer.position() == position + token.size(),
          "every token takes at least one unit");
    check(tokenizer.position() <= visible.size(), "tokens stay inside the text");
    check(token == visible.substr(position, token.size()), "a token is a view of the text at its place");
    const std::int32_t cost = tokenizer.tokencost();
    check(cost == 0 || cost == 1 || cost == 4, "a token costs 0, 1 or 4");
    tokens.push_back({position, tokenizer.position(), cost});
    position = tokenizer.position();
  }
  check(position == visible.size(), "the walk reaches the end of the text");
  check(tokenizer.NextToken().empty(), "past the end there are no more tokens");
  return tokens;
}

// A tokenizer started afresh at a token's start cuts the same token: what it remembers of earlier searches
// never changes a token.
void checkRestarts(std::u16string_view text, const std::vector<Token>& tokens) {
  const std::size_t stride = tokens.size() / kRestartedTokens + 1;
  for (std::size_t i = 0; i < tokens.size(); i += stride) {
    TTokenizer fresh(text.substr(tokens[i].start));
    check(fresh.NextToken().size() == tokens[i].end - tokens[i].start,
          "a token does not depend on the text before it");
  }
}

// Walking to a budget stops after the token whose running cost first reaches it.
void checkAdvance(std::u16string_view text, const std::vector<Token>& tokens) {
  std::int32_t total = 0;
  for (const Token& t : tokens) total += t.cost;
  for (const std::int32_t budget : {1, 2, 5, total / 2, total - 1, total, total + 3}) {
    TTokenizer walker(text);
    AdvanceTokens(walker, budget);
    std::size_t expected = 0;
    std::int32_t left = budget;
    for (std::size_t i = 0; i < tokens.size() && left >= 1; ++i) {
      left -= tokens[i].cost;
      expected = tokens[i].end;
    }
    check(walker.position() == expected, "AdvanceTokens stops where the costs reach the budget");
  }
}

void checkFields(std::u16string_view text) {
  TTokenizer tokenizer(text);
  for (std::size_t steps = 0;; ++steps) {
    const std::size_t before = tokenizer.position();
    const std::u16string_view field = tokenizer.NextField();
    if (field.empty()) break;
    check(tokenizer.position() > before && steps <= text.size(), "every field takes at least one unit");
  }
  check(tokenizer.eof(), "the field walk reaches the end of the text");
}

void checkTag(std::u16string_view inner) {
  const TTag tag = ParseTag(inner);
  check(tag.count >= 0 && tag.count <= TTag::kMaxAttributes, "a tag keeps at most 12 attributes");
  check(tag.kind <= 2, "a tag is opening, closing or empty");
  for (std::int32_t i = 0; i < tag.count; ++i) {
    const TAttribute& a = tag.attributes[std::size_t(i)];
    check(!a.name.empty(), "a kept attribute has a name");
    check(IndexOfAttribute(tag, a.name) == i, "of several attributes of one name only the first is kept");
  }
  std::u16string tagname, attributename, value;
  splitattrpath(inner, tagname, attributename, value);
}

void checkTags(std::u16string_view text, const std::vector<Token>& tokens) {
  for (const Token& t : tokens) {
    if (text[t.start] != u'<') continue;
    const std::size_t end = text[t.end - 1] == u'>' && t.end - t.start >= 2 ? t.end - 1 : t.end;
    checkTag(text.substr(t.start + 1, end - t.start - 1));
  }
}

}  // namespace

SORVANE_FUZZ_TARGET(tokenize) {
  const std::u16string text = utf16Text(input);
  const std::vector<Token> tokens = walkTokens(text);
  checkRestarts(text, tokens);
  checkAdvance(text, tokens);
  checkFields(text);
  checkTags(text, tokens);
  BalanceTags(text);
  trimwildcards(text);
}

SORVANE_FUZZ_SEEDS(tokenize) {
  const std::u16string texts[] = {
      u"<PN id=3>書經</PN> abc def12 3.14 &lac; <_x a='1' b=\"2\"/>⿰木羊⿱⿰木木火 \U00020000 ༀ་ཀ",
      u"<BOLD>粗</BOLD><註 n=1 n=2 a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8 i=9 j=10 k=11 l=12 m=13>註</註>",
      u"\"quoted field\" plain 'x' <unclosed & semicolon; <//_/> é α ?*wild*?",
      u"<TREE s=\"$scheme\">目錄</TREE>\r\n<COLLECTION>叢書</COLLECTION>\u3000。，",
  };
  std::vector<Seed> seeds;
  for (std::size_t i = 0; i < std::size(texts); ++i)
    seeds.push_back({"text" + std::to_string(i), utf16Bytes(texts[i])});
  return seeds;
}

}  // namespace sorvane::fuzz
