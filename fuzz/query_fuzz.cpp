// Queries on a small fixed book: the parser's postfix list and the evaluated hits against a model that scans
// the book's tokens. The first byte chooses the window, the wildcard gap and the synonym switch; each later
// byte one item of the query (a term of the book, with or without wildcards, a Latin word, or an operator).
// The whole input read as UTF-16 runs as a query too.

#include <algorithm>

#include "engine/search.h"
#include "engine/tokenize.h"
#include "fuzz/harness.h"
#include "fuzz/searchbook.h"

namespace sorvane::fuzz {
namespace {

const std::int32_t kWindows[] = {-3, 0, 1, 2, 5, 20};
const std::int32_t kGaps[] = {0, 1, 3, 20};
const std::u16string_view kOperators[] = {u",", u"+", u"-"};
const std::u16string_view kLatin[] = {u"cafe", u"CAFÉ", u"Ångström", u"ANGSTROM", u"tea", u"Tea", u"癸"};
const std::u16string_view kWildcards[] = {u"?", u"*", u"？", u"＊"};

// A term of up to three adjacent Chinese words of the book, starting at the chosen word; a choice with its
// high bit set puts a wildcard in place of its second character.
std::u16string chineseTerm(const SearchBook& book, std::uint8_t choice) {
  const std::vector<std::u16string>& names = book.postedNames;
  std::u16string term;
  for (std::size_t i = choice * 7919u % names.size(); i < names.size() && term.size() < 1 + choice % 3u;
       ++i) {
    if (!iscjk(names[i][0])) break;
    term += names[i];
  }
  if (term.empty()) return u"甲";
  if (term.size() > 1 && (choice & 0x80)) term[1] = kWildcards[choice / 8 % 4][0];
  return term;
}

std::vector<std::u16string> itemsOf(Bytes choices, const SearchBook& book) {
  std::vector<std::u16string> items;
  for (std::size_t i = 0; i < choices.size() && items.size() < TSearch::kMaxItems + 2; ++i) {
    const std::uint8_t c = choices[i];
    switch (c % 5) {
      case 0:
        items.emplace_back(kOperators[c / 5 % 3]);
        break;
      case 1:
        items.emplace_back(kLatin[c / 5 % std::size(kLatin)]);
        break;
      default:
        items.push_back(chineseTerm(book, c));
    }
  }
  return items;
}

bool isOperator(std::u16string_view item) {
  return item == u"," || item == u"+" || item == u"-";
}

// The items joined into a query: blanks between two terms, and where the choice byte asks for one.
std::u16string queryOf(const std::vector<std::u16string>& items, Bytes choices) {
  std::u16string query;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const bool twoTerms = k > 0 && !isOperator(items[k]) && !isOperator(items[k - 1]);
    if (k > 0 && (twoTerms || (choices[k] & 0x40))) query += u' ';
    query += items[k];
  }
  return query;
}

std::u16string describe(const std::vector<TSearch::TQueryItem>& postfix) {
  std::u16string text;
  for (const TSearch::TQueryItem& item : postfix) {
    text += item.text;
    text += u'/';
    text += char16_t(u'0' + item.code);
    text += u' ';
  }
  return text;
}

std::u16string describe(const std::vector<test::SearchOracle::Item>& postfix) {
  std::vector<TSearch::TQueryItem> items;
  for (const test::SearchOracle::Item& item : postfix) items.push_back({item.text, item.code, nullptr});
  return describe(items);
}

void checkResult(TSearch& search) {
  const std::vector<std::int32_t> hits = hitvalues(search);
  check(std::adjacent_find(hits.begin(), hits.end(), std::greater_equal<>()) == hits.end(),
        "query hits ascend without repeats");
  check(hits.empty() || hits.front() >= 1, "a query hit is a voff of the book");
  std::size_t terms = 0;
  for (const TSearch::TQueryItem& item : search.postfix()) terms += item.code == TSearch::kTerm ? 1 : 0;
  check(terms <= TSearch::kMaxItems && std::int32_t(terms) == search.termcount(),
        "a query keeps at most eight terms, each evaluated");
}

}  // namespace

SORVANE_FUZZ_TARGET(query) {
  if (input.empty()) return;
  SearchBook& book = searchBook();
  const std::int32_t window = kWindows[input[0] % std::size(kWindows)];
  const std::int32_t gap = kGaps[input[0] / 8 % std::size(kGaps)];
  const SynonymSwitch synonyms(book, input[0] & 0x80);
  const Bytes choices = input.subspan(1);

  TSearch search;
  search.setdistance(window);
  search.setwildcardgap(gap);
  search.setsettings(synonyms.settings());
  const std::vector<std::u16string> items = itemsOf(choices, book);
  search.execute(*book.book, queryOf(items, choices));
  checkResult(search);
  check(describe(search.postfix()) == describe(book.oracle->postfix(items)),
        "the postfix list is the model's");
  check(hitvalues(search) == book.oracle->query(items, window, gap), "the hits are those of the model");

  search.execute(*book.book, utf16Text(choices));
  checkResult(search);
}

SORVANE_FUZZ_SEEDS(query) {
  return {{"terms", {0x05, 2, 3, 4, 7}},
          {"operators", {0x8C, 2, 0, 3, 5, 4, 10, 7, 1, 8}},
          {"wildcards", {0x21, 0x82, 0x93, 0, 0xA4, 6}},
          {"text", {0x00, ',', 0, 0x32, 0x75, '+', 0, 0xF9, 0x66, '-', 0, '*', 0}}};
}

}  // namespace sorvane::fuzz
