#pragma once
// The context searches of the context page ("詞形"), without widgets. Each lists words with the number of
// times the book has them, most frequent first (equal counts in text order): every item of the result list
// is a word, its object the count.
//
//   Infix    the text around each hit of a query: `before` characters before the hit, the query, `after`
//            characters after it, tags left out and blanks trimmed
//   RegEx    every match of a regular expression in every line of the book; empty matches are not words
//   Partial  one- and two-character words made of characters that hold the first one or two typed
//            characters as a component (the character finder's component table), kept when the book has them;
//            with "same parts" a two-character word is tried only when both characters have the same
//            components besides the typed ones
//
// A run reports to its TContextProgress every kProgressEvery steps (step 0 first) and asks it after every
// step whether to go on, so a cancel takes effect at once; a run that is stopped keeps what it found, counted
// and ordered. Each line's matching of a regular expression is bounded by the expression library's match
// limit: a line on which the expression backtracks without end is given up and counted as stopped.
//
// Threads: a runner only reads the book it is handed and the inputs it is given, so it may run on a thread of
// its own when the book was opened for that thread alone (a book's block cache is not locked). Infix and
// RegEx spread their steps over `workers` threads of their own, in batches, each reading the text through a
// reader of its own (TSrcUnpacker::reader); the thread that called the runner takes the batches' words in
// step order and does the reporting and asking above, so a run finds the same words with the same counts,
// in the same order, and stops at the same step, on one thread or many. One context run goes at a time in
// the whole program: TContextRunSlot is the one place that says which.

#include <QRegularExpression>
#include <QString>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/phrase.h"
#include "engine/widestrings.h"

namespace sorvane {

class TComponentTable;
class TSorvaneDB;

inline constexpr std::int64_t kProgressEvery = 256;
// How often a Partial run shows what it found so far (when that changed).
inline constexpr std::int64_t kRefreshEvery = 1024;

class TContextProgress {
 public:
  virtual ~TContextProgress() = default;
  // The run is at step of total steps.
  virtual void progress(std::int64_t step, std::int64_t total) = 0;
  // False stops the run.
  virtual bool goOn() = 0;
  // What a Partial run found so far, counted and ordered.
  virtual void resultsSoFar(const TWideStringList& results) { (void)results; }
  // True once the run is to stop, asked from any thread: the workers of a run ask it between their steps, so
  // that a cancel is not held up by the steps they take ahead of those reported. Once it is true, goOn must
  // be false. Never true by default.
  virtual bool cancelled() const { return false; }
};

// The threads a run spreads its steps over: one for each processor.
std::size_t ContextWorkers();

// The progress as the running button shows it: the percentage, rounded, in at least two digits ("05%").
std::u16string progresstext(std::int64_t step, std::int64_t total);

// What a run did besides its words.
struct TContextOutcome {
  bool stopped = false;           // cancelled before the end
  std::int64_t linesGivenUp = 0;  // RegEx: lines whose matching hit the match limit
};

// REQUIRES before, after >= 0. Nothing when before + after is 0 or the query is empty. The query is searched
// with settings.
TContextOutcome RunInfixSearch(const TSorvaneDB& book, std::int32_t before, std::int32_t after,
                               TWideStringList& results, std::u16string_view query,
                               TContextProgress& progress, std::size_t workers = ContextWorkers(),
                               const TSearchSettings& settings = {});

// The expression as the context search uses it, or the reason it is no expression ("<message> at <offset>").
std::optional<QString> RegexError(const QString& pattern);
// REQUIRES expression.isValid().
TContextOutcome RunRegexSearch(const TSorvaneDB& book, const QRegularExpression& expression,
                               TWideStringList& results, TContextProgress& progress,
                               std::size_t workers = ContextWorkers());

// A character that holds a typed component, with its other components: its components (the table's
// componentstr) with the first occurrence of the typed one taken out.
struct TPartialCharacter {
  std::u16string character;
  std::u16string rest;
  bool operator==(const TPartialCharacter&) const = default;
};
// The characters that hold one typed component: the component itself first, then its containers in
// U+4E00..U+9FFF in table order. Empty when the table has none (or there is no table).
using TPartialItem = std::vector<TPartialCharacter>;

// One item for each of the first two characters of the query that is a CJK character.
std::vector<TPartialItem> PartialItems(std::u16string_view query, const TComponentTable* table);
// REQUIRES items.size() <= 2. Nothing for no items. The words of two characters are searched with settings.
TContextOutcome RunPartialSearch(const TSorvaneDB& book, const std::vector<TPartialItem>& items,
                                 TWideStringList& results, bool sameParts, TContextProgress& progress,
                                 const TSearchSettings& settings = {});

// "<->": the text with its last character replaced by that character's components; unchanged when it has
// none, or without a table.
std::u16string SplitLastCharacter(std::u16string_view text, const TComponentTable* table);

// The program's one context run: a slot is taken before a run starts and given back when the object goes.
class TContextRunSlot {
 public:
  // The slot, or nullopt while another run holds it.
  static std::optional<TContextRunSlot> take();
  static bool busy() { return taken_.load(); }

  TContextRunSlot(TContextRunSlot&& other) noexcept : held_(other.held_) { other.held_ = false; }
  TContextRunSlot& operator=(TContextRunSlot&&) = delete;
  TContextRunSlot(const TContextRunSlot&) = delete;
  ~TContextRunSlot();

 private:
  TContextRunSlot() = default;
  bool held_ = true;
  static std::atomic<bool> taken_;
};

}  // namespace sorvane
