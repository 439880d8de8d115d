#pragma once
// What a search must find, worked out by scanning a book's token stream position by position (no posting
// lists, no skipping): the model the phrase matcher and the query evaluator are checked against.

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/phrase.h"
#include "tests/support/textwriter.h"

namespace sorvane::test {

class SearchOracle {
 public:
  // `synonyms` maps a key to its line of comma-separated variants, as the book's ".syn" file does.
  SearchOracle(const bookwriter::TextLayout& layout, std::map<std::u16string, std::u16string> synonyms,
               bool simplified);

  // The synonym switch the model follows (TSearchSettings::synonyms of the search it checks).
  bool synonymsOn = true;

  struct Phrase {
    std::vector<std::int32_t> starts;   // ascending
    std::vector<std::int32_t> lengths;  // per start: from it to the last position of its earliest match
    std::int32_t tokencount = 0;        // positions of the phrase; 0 when a word is missing
  };
  // A phrase that begins with wildcards starts on a posted token; one of wildcards alone finds nothing.
  Phrase phrase(std::u16string_view phrase, std::int32_t gap) const;

  struct Item {
    std::u16string text;
    std::int32_t code = 0;
    bool operator==(const Item&) const = default;
  };
  // The postfix list of a query given by its items (terms and the operators ",", "+", "-"), in the
  // book's script.
  std::vector<Item> postfix(const std::vector<std::u16string>& items) const;
  // The distinct start voffs the query of those items finds.
  std::vector<std::int32_t> query(const std::vector<std::u16string>& items, std::int32_t window,
                                  std::int32_t gap) const;

 private:
  struct Element;
  struct Hits {
    std::vector<std::int32_t> starts;
    std::int32_t length = 0;
  };

  bool elements(std::u16string_view phrase, std::int32_t gap, std::vector<Element>& out) const;
  bool wordNames(const std::u16string& token, std::vector<std::u16string>& names) const;
  std::int32_t lastPosition(const std::vector<Element>& elements, std::size_t i, std::int32_t pos) const;
  bool nameAt(std::int32_t pos, const std::vector<std::u16string>& names) const;
  Hits term(std::u16string_view text, std::int32_t gap, bool synonymsAllowed) const;
  static Hits combine(const Hits& a, const Hits& b, std::int32_t code, std::int64_t window);

  std::map<std::int32_t, std::u16string> names_;  // voff -> posted name
  std::map<std::u16string, std::u16string> synonyms_;
  bool simplified_;
};

// Random book lines over a small vocabulary, so that phrases recur: Chinese characters in both scripts, Latin
// words with and without accents and capitals, full-width punctuation, blanks, and tags of every cost.
std::vector<std::u16string> randomSearchLines(std::mt19937& rng, int count);

}  // namespace sorvane::test
