/*
 * Builds one shared search book per process: a synonym map, 30 random lines from a fixed-seed
 * generator, the book file written from them, and a model over the same layout and synonyms.
 * SynonymSwitch sets the model's synonym flag for its lifetime and puts back the earlier value
 * when destroyed, so switches must nest rather than overlap.
 */
#include "fuzz/searchbook.h"

#include <random>

#include "engine/phrase.h"
#include "fuzz/harness.h"
#include "tests/support/tokenwriter.h"

namespace sorvane::fuzz {

SearchBook& searchBook() {
  // The lambda runs on the first call only, and the fixed seed makes every run write the same
  // book.
  static SearchBook made = [] {
    const std::filesystem::path folder = scratchFolder() / "search";
    std::filesystem::create_directories(folder);
    const std::map<std::u16string, std::u16string> synonyms = {
        {u"甲乙", u"丙丁,國"}, {u"戊", u"甲"}, {u"tea", u"cafe,angstrom"}, {u"國體", u"乙,發"}};
    std::vector<std::u16string> synonymLines;
    // Each map entry becomes one "key=value" line, in the map's key order.
    for (const auto& [key, value] : synonyms) synonymLines.push_back(key + u"=" + value);
    std::mt19937 rng(20261212);
    const bookwriter::TextLayout layout =
        bookwriter::writeSearchBook(folder / "book.vdb", test::randomSearchLines(rng, 30), synonymLines);
    SearchBook book;
    book.book = TSorvaneDB::Create(folder / "book.vdb");
    book.oracle = std::make_unique<test::SearchOracle>(layout, synonyms, false);
    for (const bookwriter::WrittenToken& token : layout.tokens) {
      std::u16string name = bookwriter::postedName(token);
      if (!name.empty()) book.postedNames.push_back(std::move(name));
    }
    return book;
  }();
  return made;
}

SynonymSwitch::SynonymSwitch(SearchBook& book, bool on)
    : book_(book), on_(on), saved_(book.oracle->synonymsOn) {
  book_.oracle->synonymsOn = on;
}

SynonymSwitch::~SynonymSwitch() {
  book_.oracle->synonymsOn = saved_;
}

}  // namespace sorvane::fuzz
