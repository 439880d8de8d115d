#pragma once
// The small searchable book that the query and phrase harnesses run on: random lines over a small vocabulary
// (so that phrases recur), its posting lists and a synonym file, written once per run, together with the
// token-scanning model that says what a search must find in it.

#include <memory>
#include <string>
#include <vector>

#include "engine/vdb.h"
#include "tests/support/searchoracle.h"

namespace sorvane::fuzz {

struct SearchBook {
  std::unique_ptr<TSorvaneDB> book;
  std::unique_ptr<test::SearchOracle> oracle;
  // The names under which the book's tokens are posted, in text order, one entry per posted token.
  std::vector<std::u16string> postedNames;
};

// The book, written on first use.
SearchBook& searchBook();

// Sets the model's synonym switch for the lifetime of the object; the searches are given settings().
class SynonymSwitch {
 public:
  SynonymSwitch(SearchBook& book, bool on);
  ~SynonymSwitch();
  SynonymSwitch(const SynonymSwitch&) = delete;
  SynonymSwitch& operator=(const SynonymSwitch&) = delete;

  TSearchSettings settings() const { return {.synonyms = on_}; }

 private:
  SearchBook& book_;
  bool on_;
  bool saved_;
};

}  // namespace sorvane::fuzz
