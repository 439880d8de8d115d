#pragma once
// Full-text queries over a book: up to eight items, terms and operators, evaluated over the terms' phrase
// hits (engine/phrase.h). The search object is itself the result: a packed list of the distinct start voffs
// of the hits.
//
// Query language. The query is tokenized as book text; a run of adjacent CJK characters (with wildcards and
// full-width punctuation among them) is one term, other tokens are items of their own; blanks only separate.
//   ","  union: hits of either operand                                                   binds tightest
//   "+"  both operands within the window, in either order: each hit of one operand that has a hit of the
//        other beginning 0..window positions after its end (its start plus its token count), or ending
//        0..window positions before its start
//   "-"  hits of the left operand that have no hit of the right operand that close, on either side
// Two terms in a row are joined by an implicit "+" that acts on the two lists below it on the evaluation
// stack; what remains on the stack at the end is joined by "+". So "a,b+c" is (a,b)+c and "a b c" is
// (a+b)+c. An operator right after another is ignored, as is an operator without two operands. Each term is
// folded (accents, ASCII case), expanded by the book's synonym file when synonyms are on, and converted to
// Simplified characters first in a book whose text is Simplified.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/phrase.h"
#include "engine/romblock.h"

namespace sorvane {

class TSorvaneDB;

class TSearch : public TPackedList {
 public:
  static constexpr std::size_t kMaxItems = 8;
  static constexpr std::int32_t kDefaultDistance = 20;

  // Item codes of the postfix list. The parser writes codes 0 to 3; the evaluator also takes 4 and 5.
  static constexpr std::int32_t kTerm = 0;
  static constexpr std::int32_t kUnion = 1;       // ","
  static constexpr std::int32_t kNear = 2;        // "+"
  static constexpr std::int32_t kExclude = 3;     // "-"
  static constexpr std::int32_t kFollowedBy = 4;  // the left operand followed by the right within the window
  static constexpr std::int32_t kNotFollowedBy = 5;  // hits of the left operand not followed by the right

  // One item of the postfix list. A term's hits are set when the terms are evaluated; they belong to the
  // search.
  struct TQueryItem {
    std::u16string text;
    std::int32_t code = kTerm;
    TPhraseHits* hits = nullptr;
  };

  TSearch() = default;
  TSearch(const TSearch&) = delete;
  TSearch& operator=(const TSearch&) = delete;

  // Runs a query over a book; this list becomes its result, rewound. Returns the query as shown to the user
  // (unchanged). With `synonymsallowed` false, whole terms are not expanded by the synonym file. Distance and
  // gap below 1 become 20. The book must outlive the result.
  std::u16string execute(const TSorvaneDB& book, std::u16string_view query, bool synonymsallowed = true);
  // Frees the terms and the postfix list; the result is empty.
  void clear();
  // Makes the given positions the result, as the hits of one term of one position each (a topic's places):
  // sorted, without duplicates, rewound. The query text stays; the book must outlive the result.
  void sethits(const TSorvaneDB& book, std::vector<std::int32_t> voffs);
  // True while a search is active: the last query had terms.
  bool hasterms() const { return termcount() > 0; }

  void setwildcardgap(std::int32_t n) { gap_ = n; }
  void setdistance(std::int32_t n) { window_ = n; }
  // The switches the next execute goes by (the synonym expansion); by default synonyms on.
  void setsettings(const TSearchSettings& settings) { settings_ = settings; }
  const TSearchSettings& settings() const { return settings_; }
  std::int32_t wildcardgap() const { return gap_; }
  std::int32_t distance() const { return window_; }
  // Remembers a book and a name text for the search schemes.
  void setname(const TSorvaneDB* book, std::u16string_view text);
  const std::u16string& nametext() const { return name_; }

  // Index of the first term whose current hit equals the result's current value; -1 when none.
  std::int32_t currentterm() const;
  // Index of the term whose current hit is the smallest one above the voff; 0 when none is.
  std::int32_t nextterm(std::int32_t voff) const;

  // The two phases of `execute`: the query into the postfix list, and the postfix list over the terms' hits
  // into this list. evalpostfix needs the terms evaluated (`execute` does that between the phases).
  void parsequery(std::u16string_view query);
  void evalpostfix();

  std::vector<TQueryItem>& postfix() { return postfix_; }
  const std::vector<TQueryItem>& postfix() const { return postfix_; }
  std::int32_t termcount() const { return std::int32_t(terms_.size()); }
  // The hits of term i (0-based, in query order).
  TPhraseHits& term(std::int32_t i) { return *terms_[std::size_t(i)]; }

  // ---- Set by whoever builds a search scheme (engine/searchscheme.h) from its definition ----
  // The definition "tag.attribute=value" split into its parts: the entry tag of a dictionary scheme, and the
  // attribute that, when set, lets an entry set limit its matches.
  std::u16string schemetag, schemeattribute, schemevalue;
  // The topic table: the item of section "topics" of this name, a block table whose item names are the
  // topics, read in place from the book (valid while it is open). Empty when the scheme has none.
  std::u16string topicname;
  TROMBlocks topictable;

  const TSorvaneDB* book() const { return book_; }
  const std::u16string& querytext() const { return query_; }
  std::int32_t searchcounter() const { return counter_; }
  // Duration of the last execute that had terms, in milliseconds and in steady-clock nanoseconds.
  std::int64_t elapsedms() const { return elapsedMs_; }
  std::int64_t elapsedticks() const { return elapsedTicks_; }

 private:
  struct Operand;

  void evaluateterms(bool synonymsallowed);
  std::unique_ptr<TPhraseHits> termhits(std::u16string_view text, bool synonymsallowed) const;
  std::unique_ptr<TPhraseHits> combine(TPhraseHits& a, TPhraseHits& b, std::int32_t code) const;
  std::int64_t window() const { return window_ < 1 ? kDefaultDistance : window_; }

  const TSorvaneDB* book_ = nullptr;
  std::int32_t counter_ = 0;
  std::u16string query_;
  std::u16string name_;
  std::int32_t gap_ = 0;
  TSearchSettings settings_;
  std::int32_t window_ = 0;
  std::vector<TQueryItem> postfix_;
  std::vector<std::unique_ptr<TPhraseHits>> terms_;
  std::int64_t elapsedMs_ = 0;
  std::int64_t elapsedTicks_ = 0;
};

}  // namespace sorvane
