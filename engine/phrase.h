#pragma once
// Phrase matching: every voff at which a phrase of tokens starts in a book, found from the posting lists of
// section "tokens" alone (no text is read).
//
// A phrase is tokenized as book text is. Each token is one position: a word must stand exactly one position
// after the previous one, "?" stands for exactly one position of any kind, and "*" for one up to `gap`
// positions before the next word ("**" and "*?" widen one "*" by another `gap`). A "*" that is not followed
// by a word, and a trailing "?", take exactly one position and need nothing to stand there. A phrase that
// begins with wildcards starts on a token the book posts (a character, a word or a punctuation mark; not a
// blank, a line break or markup): "?月光" finds the character before each 月光, "*月光" every token one up to
// `gap` positions before one. A phrase of wildcards alone finds nothing. The full-width forms "？" and "＊"
// act exactly as "?" and "*".
//
// The same class holds the results of the query operators (engine/search.h): then `combined` is set and
// `tokencount` is the sum of the operands' counts.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lists.h"

namespace sorvane {

class TPairIndex;
class TSorvaneDB;

// The switches a search goes by, given to each search (TPhraseHits::search, TSearch::setsettings); the
// reader makes them from its options. A value: searches of several books run on threads of their own, each
// with its copy.
struct TSearchSettings {
  // Words are expanded by the variants the book's synonym file gives them: the engine's one synonym switch.
  bool synonyms = true;

  bool operator==(const TSearchSettings&) const = default;
};

// Every value of a list in order; the list is left rewound.
std::vector<std::int32_t> hitvalues(TPackedList& list);

class TPhraseHits : public TPackedList {
 public:
  // A phrase keeps its first this many positions; later tokens are ignored.
  static constexpr std::size_t kMaxTokens = 1024;

  TPhraseHits() = default;
  TPhraseHits(const TPhraseHits&) = delete;
  TPhraseHits& operator=(const TPhraseHits&) = delete;

  // Fills the list with the start voffs of the phrase, ascending and distinct, and rewinds it. A word the
  // book does not have empties the result. A gap below 1 counts as 1. The book must outlive the list (the
  // result may read a posting list in place).
  void search(const TSorvaneDB& book, std::u16string_view phrase, std::int32_t gap,
              const TSearchSettings& settings = {});

  // The number of positions the match at the current value covers: the token count, or with a "*" from the
  // start to the last position of the earliest way the phrase matches there. 0 when nothing matches there.
  std::int32_t hitlength();

  // Frees the token lists; token count 0, the list empty.
  void clearterms();

  // Replaces the hits by `values`, sorted and without duplicates, and rewinds the list.
  void assignhits(std::vector<std::int32_t> values);

  // The number of positions a phrase takes (its tokens after "**" and "*?" are merged, at most kMaxTokens).
  static std::int32_t counttokens(std::u16string_view phrase);

  // Set on the results of query operators, clear on phrase results.
  bool combined = false;
  // The phrase's length in positions; on combined lists the sum of the operands' counts.
  std::int32_t tokencount = 0;

  // True when the phrase holds "*" (or "＊").
  bool wildcard() const { return wildcard_; }
  const TSorvaneDB* book() const { return book_; }

 private:
  // A run of positions at fixed distances from its start, and the window to the next run.
  struct Run {
    std::size_t first = 0, last = 0;  // its lists, inclusive
    std::int32_t window = 0;          // the next run starts 1..window positions after the "*" ending this one
  };

  // A list runStarts consults, at its distance from the run's start.
  struct Probe {
    const TPackedList* list = nullptr;
    std::int64_t offset = 0;
  };

  // search() with the pair index given (none for null).
  void find(const TSorvaneDB& book, std::u16string_view phrase, std::int32_t gap,
            const TSearchSettings& settings, std::shared_ptr<const TPairIndex> pairs);
  bool readTokens(std::u16string_view phrase, std::int32_t gap, const TSearchSettings& settings);
  // Adds the list of a word; false when the book does not have it.
  bool readWord(std::u16string_view word, const TSearchSettings& settings);
  // The token's postings; an empty list when the book's table does not place its item.
  std::unique_ptr<TPackedList> postingsOrNone(std::int32_t token) const;
  // The postings of the word at position i, read from the book if they were left for later.
  const TPackedList& wordList(std::size_t i);
  bool runProbes(const Run& run, std::vector<TPackedList>& found, std::vector<Probe>& probes);
  std::vector<Run> splitRuns(std::size_t first) const;
  // Stretches of positions [lo, hi], ascending and apart, where a run may start.
  struct Window {
    std::int64_t lo = 0, hi = 0;
  };
  // The starts of the run; with `within`, only those inside its stretches.
  std::vector<std::int32_t> runStarts(const Run& run, const std::vector<Window>* within = nullptr);
  std::vector<std::int32_t> matchStarts();
  std::vector<std::int32_t> leadStarts(const std::vector<std::int32_t>& wordStarts) const;
  // The earliest start of the first run that the lead reaches from a match start; -1 when there is none.
  std::int64_t afterLead(std::int64_t start) const;

  // One list per position: a word's postings (gap 0), "?" (gap 1) or "*" (gap > 1, the widest distance).
  std::vector<std::unique_ptr<TPackedList>> lists_;
  // Per position, the number of the book token its list holds the postings of; -1 for wildcards and for
  // words read as a union of variants.
  std::vector<std::int32_t> tokenIds_;
  // Per position, true while a word's list stands empty in place of its postings, not read yet.
  std::vector<bool> deferred_;
  // The book's pair index, taken as the search starts.
  std::shared_ptr<const TPairIndex> pairs_;
  // For a phrase with "*" windows: the start positions of runs 1.. from which the rest of the phrase matches.
  std::vector<std::vector<std::int32_t>> feasibleRunStarts_;
  std::vector<Run> runs_;
  // The wildcards before the first word: how many positions they take, and how far the first word may stand
  // past them (1, or a "*"'s gap when the last of them is a "*"); with them, the starts of the first run from
  // which the rest of the phrase matches.
  std::size_t lead_ = 0;
  std::int32_t leadWindow_ = 0;
  std::vector<std::int32_t> leadRunStarts_;
  const TSorvaneDB* book_ = nullptr;
  bool wildcard_ = false;
};

}  // namespace sorvane
