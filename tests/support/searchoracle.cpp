/*
 * Computes by brute force which voffs a search should find in a laid-out book, using the posted
 * name of each token voff. A query's items are first put in postfix order by postfix. query then
 * evaluates that list on a stack: term turns each operand into the start voffs of its matches, and
 * combine joins two operands at a time. A term either expands through the synonym map into
 * variants, each matched on its own, or is matched as a phrase: elements parses it into words and
 * wildcards, and lastPosition walks them forward from every posted token. randomSearchLines
 * supplies book text for such tests.
 */
#include "tests/support/searchoracle.h"

#include <algorithm>
#include <climits>
#include <set>

#include "engine/codeconv.h"
#include "engine/diacritic.h"
#include "engine/tokenize.h"
#include "engine/widetext.h"
#include "tests/support/tokenwriter.h"

namespace sorvane::test {

// One step of a parsed phrase: a word that must sit at its position under one of its names, a "?"
// that takes exactly one position, or a "*" after which the next word may come up to gap positions
// later.
struct SearchOracle::Element {
  enum class Kind { kWord, kOne, kStar };
  Kind kind;
  std::vector<std::u16string> names;  // words: the names any of which may stand there
  std::int32_t gap = 0;               // "*": the widest distance to the next word
};

namespace {

// Always yields at least one part: empty text gives one empty string, and adjacent separators give
// empty parts, so "a,,b" splits into "a", "", "b".
std::vector<std::u16string> split(std::u16string_view text, char16_t at) {
  std::vector<std::u16string> parts(1);
  for (char16_t c : text) {
    if (c == at)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

bool isWildcard(char16_t c) {
  return c == u'?' || c == u'*' || c == u'\uFF1F' || c == u'\uFF0A';
}

// "," (code 1) outranks "+" and "-", which share one level, so postfix groups a + b , c as a + (b
// , c).
std::int32_t priorityOf(std::int32_t code) {
  return code == 1 ? 3 : 1;
}

std::vector<std::int32_t> sortedUnique(std::vector<std::int32_t> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

}  // namespace

// Only tokens with a non-empty posted name are kept, keyed by voff; the map's ascending order is
// what makes phrase's starts ascending.
SearchOracle::SearchOracle(const bookwriter::TextLayout& layout,
                           std::map<std::u16string, std::u16string> synonyms, bool simplified)
    : synonyms_(std::move(synonyms)), simplified_(simplified) {
  for (const bookwriter::WrittenToken& token : layout.tokens) {
    const std::u16string name = bookwriter::postedName(token);
    if (!name.empty()) names_[token.voff] = name;
  }
}

bool SearchOracle::nameAt(std::int32_t pos, const std::vector<std::u16string>& names) const {
  const auto it = names_.find(pos);
  return it != names_.end() && std::find(names.begin(), names.end(), it->second) != names.end();
}

// False when the word cannot match at all: it is missing from the book (with synonyms on: its one variant
// is). With several variants, those present count.
bool SearchOracle::wordNames(const std::u16string& token, std::vector<std::u16string>& names) const {
  // Scans every posted name, so it only says whether the name occurs anywhere in the book.
  const auto present = [this](const std::u16string& name) {
    return std::any_of(names_.begin(), names_.end(), [&](const auto& entry) { return entry.second == name; });
  };
  const auto line = synonyms_.find(token);
  // A key whose line is just itself counts as having no synonyms. With two or more variants the
  // word is kept even if some are absent, since nameAt checks each position against all of them.
  if (synonymsOn && line != synonyms_.end() && line->second != token) {
    names = split(line->second, u',');
    return names.size() > 1 || present(names[0]);
  }
  names = {token};
  return present(token);
}

// Appends to out and returns false as soon as a word cannot match anywhere, leaving out partly
// filled; at most 1024 elements are built.
bool SearchOracle::elements(std::u16string_view phrase, std::int32_t gap, std::vector<Element>& out) const {
  std::u16string text(phrase);
  // ASCII wildcards become full-width ones, so the comparisons below need only the full-width
  // forms.
  std::replace(text.begin(), text.end(), u'?', u'\uFF1F');
  std::replace(text.begin(), text.end(), u'*', u'\uFF0A');
  TTokenizer tokenizer(text);
  bool afterStar = false;
  while (!tokenizer.eof() && out.size() < 1024) {
    const std::u16string token = widetrim(tokenizer.NextToken());
    if (token.empty()) continue;
    const bool one = token == u"\uFF1F";
    const bool star = token == u"\uFF0A";
    // A wildcard right after a "*" widens that star by gap, saturating at INT32_MAX, instead of
    // adding an element: with gap 20, both "a * * b" and "a * ? b" give one star of gap 40.
    if ((one || star) && afterStar) {
      out.back().gap = std::int32_t(std::min<std::int64_t>(std::int64_t(out.back().gap) + gap, INT32_MAX));
    } else if (one) {
      out.push_back({Element::Kind::kOne, {}, 1});
    } else if (star) {
      out.push_back({Element::Kind::kStar, {}, gap});
    } else {
      Element word{Element::Kind::kWord, {}, 0};
      if (!wordNames(token, word.names)) return false;
      out.push_back(std::move(word));
    }
    // Only a "*" keeps the merge open, so in "a * ? ? b" the second "?" becomes its own element.
    afterStar = star;
  }
  return true;
}

// The last position of the earliest match of elements i.. with element i at pos; -1 when there is none.
std::int32_t SearchOracle::lastPosition(const std::vector<Element>& elements, std::size_t i,
                                        std::int32_t pos) const {
  // The last element ends the match at its own position.
  if (i + 1 == elements.size()) return pos;
  const Element& here = elements[i];
  const Element& next = elements[i + 1];
  // Each element takes one position right after the previous one, except that a word after a "*"
  // may sit anywhere within the star's gap; positions are tried in ascending order, depth first,
  // so the first complete match found is returned.
  const bool window = here.kind == Element::Kind::kStar && next.kind == Element::Kind::kWord;
  const std::int32_t widest = window ? here.gap : 1;
  // q is 64-bit and stops below INT32_MAX, so pos + widest cannot overflow. Example: with a at 5
  // in "a * b" and gap 20, the star sits at 6 and b is tried at 7 through 26.
  for (std::int64_t q = std::int64_t(pos) + 1; q <= std::int64_t(pos) + widest && q < INT32_MAX; ++q) {
    // Wildcard positions are taken without checking what is posted there.
    if (next.kind == Element::Kind::kWord && !nameAt(std::int32_t(q), next.names)) continue;
    const std::int32_t last = lastPosition(elements, i + 1, std::int32_t(q));
    if (last >= 0) return last;
  }
  return -1;
}

SearchOracle::Phrase SearchOracle::phrase(std::u16string_view text, std::int32_t gap) const {
  Phrase result;
  std::vector<Element> els;
  // A gap below 1 is raised to 1; a missing word or an empty phrase leaves tokencount 0 and no
  // starts.
  if (!elements(text, std::max(gap, 1), els) || els.empty()) return result;
  // tokencount counts elements, so "a * * b" has 3.
  result.tokencount = std::int32_t(els.size());
  const auto isWord = [](const Element& e) { return e.kind == Element::Kind::kWord; };
  // A phrase of wildcards alone keeps its tokencount but finds nothing.
  if (std::none_of(els.begin(), els.end(), isWord)) return result;
  // Leading wildcards start on any posted token.
  for (const auto& [pos, name] : names_) {
    if (isWord(els[0]) && !nameAt(pos, els[0].names)) continue;
    const std::int32_t last = lastPosition(els, 0, pos);
    if (last < 0) continue;
    result.starts.push_back(pos);
    // With a at 5, the star at 6 and b at 9, the length is 5.
    result.lengths.push_back(last - pos + 1);
  }
  return result;
}

// Shunting-yard conversion over at most the first 8 items: terms go straight to the output, and an
// operator first moves every pending operator of equal or higher rank to the output.
std::vector<SearchOracle::Item> SearchOracle::postfix(const std::vector<std::u16string>& items) const {
  std::vector<Item> out, pending;
  std::int32_t previous = -1;  // code of the previous item taken; -1 before the first
  for (std::size_t i = 0; i < items.size() && i < 8; ++i) {
    const std::u16string text = simplified_ ? codeconv::convert(items[i], codeconv::kToSimplified) : items[i];
    const std::int32_t code = text == u"," ? 1 : text == u"+" ? 2 : text == u"-" ? 3 : 0;
    if (code == 0) {
      // A term right after a term is preceded in the output by a "+" item.
      if (previous == 0) out.push_back({u"+", 2});
      out.push_back({text, 0});
    } else {
      // An operator right after another is dropped, and previous keeps the earlier one's code; an
      // operator at the very start is kept.
      if (previous > 0) continue;
      while (!pending.empty() && priorityOf(pending.back().code) >= priorityOf(code)) {
        out.push_back(pending.back());
        pending.pop_back();
      }
      pending.push_back({text, code});
    }
    previous = code;
  }
  // Leftover operators leave in stack order, so a , b + c ends as a b , c +.
  out.insert(out.end(), pending.rbegin(), pending.rend());
  return out;
}

SearchOracle::Hits SearchOracle::term(std::u16string_view text, std::int32_t gap,
                                      bool synonymsAllowed) const {
  // Matching uses the text with diacritics folded, and the synonym key is looked up in that folded
  // form.
  const std::u16string folded = folddiacritics(text);
  const bool wild = std::any_of(folded.begin(), folded.end(), isWildcard);
  // Low surrogates are skipped, so a surrogate pair counts as one character; single-character
  // terms are never expanded.
  const std::size_t characters = std::size_t(
      std::count_if(folded.begin(), folded.end(), [](char16_t c) { return c < 0xDC00 || c > 0xDFFF; }));
  const auto line = synonyms_.find(folded);
  if (synonymsAllowed && synonymsOn && !wild && characters > 1 && line != synonyms_.end() &&
      line->second != folded) {
    // The variants are a query of their own: one term each, joined by ",".
    const std::u16string variants =
        simplified_ ? codeconv::convert(line->second, codeconv::kToSimplified) : line->second;
    Hits hits;
    for (const std::u16string& variant : split(variants, u',')) {
      // Each variant is matched without synonyms, so expansion goes only one level deep.
      const Hits more = term(widetrim(variant), gap, false);
      hits.starts.insert(hits.starts.end(), more.starts.begin(), more.starts.end());
    }
    hits.starts = sortedUnique(std::move(hits.starts));
    // The length is the number of non-blank tokens in the key itself, not in its variants.
    TTokenizer tokenizer(folded);
    while (!tokenizer.eof())
      if (!widetrim(tokenizer.NextToken()).empty()) ++hits.length;
    return hits;
  }
  // Otherwise the term's length is the phrase's element count.
  const Phrase found = phrase(folded, gap);
  return {found.starts, found.tokencount};
}

SearchOracle::Hits SearchOracle::combine(const Hits& a, const Hits& b, std::int32_t code,
                                         std::int64_t window) {
  // Hits of x that a hit of y follows within the window, and those hits of y.
  const auto follows = [window](const Hits& x, const Hits& y, std::set<std::int32_t>& ofX,
                                std::set<std::int32_t>& ofY) {
    for (std::int32_t p : x.starts)
      for (std::int32_t q : y.starts) {
        // y follows x when it starts 0 to window positions after x's last position: with x at 10
        // and length 2, a y at 15 gives d = 3, so with window 20 both 10 and 15 are recorded.
        const std::int64_t d = std::int64_t(q) - p - x.length;
        if (d >= 0 && d <= window) {
          ofX.insert(p);
          ofY.insert(q);
        }
      }
  };
  std::set<std::int32_t> aThenB_a, aThenB_b, bThenA_b, bThenA_a;
  follows(a, b, aThenB_a, aThenB_b);
  follows(b, a, bThenA_b, bThenA_a);
  std::set<std::int32_t> out;
  const std::set<std::int32_t> all(a.starts.begin(), a.starts.end());
  switch (code) {
    // Union of both operands' starts.
    case 1:
      out = all;
      out.insert(b.starts.begin(), b.starts.end());
      // Starts below 1 are dropped.
      out.erase(out.begin(), out.lower_bound(1));
      break;
    // Starts of either operand that have the other nearby, in either order.
    case 2:
      out = aThenB_a;
      out.insert(aThenB_b.begin(), aThenB_b.end());
      out.insert(bThenA_b.begin(), bThenA_b.end());
      out.insert(bThenA_a.begin(), bThenA_a.end());
      break;
    // Starts of a with no b nearby on either side.
    case 3:
      for (std::int32_t p : all)
        if (!aThenB_a.count(p) && !bThenA_a.count(p)) out.insert(p);
      break;
    // Starts of a that b follows, together with those b.
    case 4:
      out = aThenB_a;
      out.insert(aThenB_b.begin(), aThenB_b.end());
      break;
    // Starts of a that no b follows; any other code gives no starts.
    case 5:
      for (std::int32_t p : all)
        if (!aThenB_a.count(p)) out.insert(p);
      break;
  }
  // The set keeps starts ascending and distinct, and the length is the sum of both operands'
  // lengths.
  return {std::vector<std::int32_t>(out.begin(), out.end()), a.length + b.length};
}

std::vector<std::int32_t> SearchOracle::query(const std::vector<std::u16string>& items, std::int32_t window,
                                              std::int32_t gap) const {
  // A window or gap below 1 falls back to 20.
  if (window < 1) window = 20;
  if (gap < 1) gap = 20;
  std::vector<Hits> stack;
  const auto apply = [&](std::int32_t code) {
    // b is the top operand and a the one below it, so for "-" the hits of a are the ones kept.
    const Hits b = stack.back();
    stack.pop_back();
    const Hits a = stack.back();
    stack.pop_back();
    stack.push_back(combine(a, b, code, window));
  };
  // An operator met with fewer than two operands on the stack is skipped.
  for (const Item& item : postfix(items)) {
    if (item.code == 0)
      stack.push_back(term(item.text, gap, true));
    else if (stack.size() >= 2)
      apply(item.code);
  }
  while (stack.size() > 1) apply(2);
  // Operands left over are joined by "+" from the top down, and an empty query finds nothing.
  return stack.empty() ? std::vector<std::int32_t>{} : stack.back().starts;
}

// Each line has 1 to 40 pieces: in ten draws, six give a Chinese character, two a Latin word and
// two punctuation, blanks or a tag.
std::vector<std::u16string> randomSearchLines(std::mt19937& rng, int count) {
  static const std::vector<std::u16string> hanzi = {u"甲", u"乙", u"丙", u"丁", u"戊", u"國",
                                                    u"国", u"體", u"体", u"發", u"发"};
  static const std::vector<std::u16string> latin = {u"Café",     u"cafe", u"CAFE", u"Ångström",
                                                    u"angstrom", u"tea",  u"Tea"};
  static const std::vector<std::u16string> other = {u"，",   u"。",    u" ",    u"<p>",
                                                    u"<HL>", u"</HL>", u"<_x>", u"  "};
  std::vector<std::u16string> lines;
  for (int i = 0; i < count; ++i) {
    std::u16string line;
    bool afterLetter = false;
    const int n = 1 + int(rng() % 40);
    for (int k = 0; k < n; ++k) {
      const unsigned kind = rng() % 10;
      if (kind < 6) {
        line += hanzi[rng() % hanzi.size()];
        afterLetter = false;
      } else if (kind < 8) {
        // Consecutive Latin words get a blank between them.
        if (afterLetter) line += u' ';
        line += latin[rng() % latin.size()];
        afterLetter = true;
      } else {
        line += other[rng() % other.size()];
        afterLetter = false;
      }
    }
    while (!line.empty() && line.back() <= u' ')
      line.pop_back();  // a line ending in blanks merges with the next
    // A line left empty after trimming becomes one character, so no line is empty.
    lines.push_back(line.empty() ? u"甲" : line);
  }
  return lines;
}

}  // namespace sorvane::test
