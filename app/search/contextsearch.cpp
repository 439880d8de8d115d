/*
 * Implements the three context searches and the program-wide run slot. Infix and RegEx each make a
 * stepper for every thread (TInfixSteps, TRegexSteps), which RunSteps drives over the query's hits
 * or the book's lines, collecting words into TWordCounts; moveTo then turns those counts into the
 * ordered result list. Partial runs on the calling thread alone through TSteps. PartialItems turns
 * the first two typed CJK characters into lists of characters that contain them, each with its
 * leftover components. RunPartialSearch counts one-character words from token postings and
 * two-character words by a full search of each pair. TContextRunSlot guards one static flag, taken
 * by compare-exchange and given back by the destructor of the object holding it.
 */
#include "app/search/contextsearch.h"

#include <QRegularExpressionMatchIterator>
#include <algorithm>
#include <functional>
#include <span>
#include <thread>

#include "app/search/contextsteps.h"
#include "engine/basetype.h"
#include "engine/search.h"
#include "engine/srcpack.h"
#include "engine/tokenize.h"
#include "engine/vdb.h"
#include "engine/widetext.h"
#include "render/charkey.h"
#include "render/componenttable.h"

namespace sorvane {

// False while no run holds the slot; shared by every thread of the program.
std::atomic<bool> TContextRunSlot::taken_{false};

namespace {

std::size_t codePoints(std::u16string_view text) {
  // Every low surrogate unit is left out of the count, so a surrogate pair counts once: a BMP
  // character followed by a pair (3 units) gives 2.
  return std::size_t(std::count_if(text.begin(), text.end(), [](char16_t c) { return !isLowSurrogate(c); }));
}

// The character that starts at `at` (a surrogate pair as one) and how many units it takes.
std::pair<char32_t, std::size_t> characterAt(std::u16string_view text, std::size_t at) {
  // A high surrogate in the last unit, or one not followed by a low surrogate, is returned alone
  // as one unit. Requires at < text.size().
  if (at + 1 < text.size() && isHighSurrogate(text[at]) && isLowSurrogate(text[at + 1]))
    return {joinSurrogates(text[at], text[at + 1]), 2};
  return {text[at], 1};
}

std::u16string componentsOf(const TComponentTable& table, std::u16string_view character) {
  std::u16string components;
  // Only the first character of `character` is looked up; the table writes its components into
  // `components`.
  table.componentstr(charKey(characterAt(character, 0).first), components);
  return components;
}

std::u16string withoutFirst(std::u16string text, std::u16string_view part) {
  const std::size_t at = text.find(part);
  // Only the first occurrence is removed, so a character holding the typed part twice keeps one in
  // its rest: components "AAB" without "A" give "AB".
  if (at != std::u16string::npos) text.erase(at, part.size());
  return text;
}

TPartialItem partialItem(const TComponentTable& table, const TWideStringList* containers) {
  TPartialItem item;
  // A null or empty container list gives an empty item.
  if (!containers || containers->GetCount() == 0) return item;
  // Entry 0 is taken as the typed character. Every entry, entry 0 included, gets its components
  // with the first occurrence of entry 0 removed.
  const std::u16string& typed = containers->Get(0);
  for (int i = 0; i < containers->GetCount(); ++i) {
    const std::u16string& character = containers->Get(i);
    item.push_back({character, withoutFirst(componentsOf(table, character), typed)});
  }
  return item;
}

std::int64_t hitCount(const TSorvaneDB& book, std::u16string_view word, const TSearchSettings& settings) {
  // A fresh search is set up for every word with the given settings.
  TSearch search;
  search.setsettings(settings);
  search.execute(book, word);
  return search.count();
}

TContextOutcome partialOfOne(const TSorvaneDB& book, const TPartialItem& item, TWordCounts& counts,
                             TContextProgress& progress) {
  // One step per character. A character is counted with the size of its posting list, and
  // characters with no postings are left out.
  TSteps steps(progress, std::int64_t(item.size()));
  for (const TPartialCharacter& c : item) {
    if (!steps.next()) break;
    const std::unique_ptr<TPackedList> postings = book.tokenpostings(c.character);
    if (postings && postings->count() > 0) counts.add(c.character, postings->count());
  }
  return {steps.stopped(), 0};
}

TContextOutcome partialOfTwo(const TSorvaneDB& book, const TPartialItem& first, const TPartialItem& second,
                             bool sameParts, TWordCounts& counts, TContextProgress& progress,
                             const TSearchSettings& settings) {
  // One step per pair: 30 containers by 40 gives 1200 steps, taken in the order first × second.
  TSteps steps(progress, std::int64_t(first.size()) * std::int64_t(second.size()));
  std::size_t shown = 0;
  for (const TPartialCharacter& c1 : first) {
    for (const TPartialCharacter& c2 : second) {
      // On a stop the counts found so far stay in `counts`, because the caller moves them out
      // either way.
      if (!steps.next()) return {true, 0};
      // Every kRefreshEvery steps, results are sent only when the number of distinct words has
      // changed. A copy is emptied into the list so that the running counts are kept.
      if (steps.done() % kRefreshEvery == 0 && counts.distinct() != shown) {
        shown = counts.distinct();
        TWordCounts copy = counts;
        TWideStringList soFar;
        copy.moveTo(soFar);
        progress.resultsSoFar(soFar);
      }
      // Skipped pairs still use up a step, so progress stays in proportion to the product of the
      // two sizes.
      if (sameParts && c1.rest != c2.rest) continue;
      const std::u16string word = c1.character + c2.character;
      if (const std::int64_t hits = hitCount(book, word, settings); hits > 0) counts.add(word, hits);
    }
  }
  return {false, 0};
}

}  // namespace

std::u16string progresstext(std::int64_t step, std::int64_t total) {
  // Rounds half up: step 1 of 8 gives (200 + 8) / 16 = 13. A zero total gives 0, shown as "00%".
  const std::int64_t percent = total > 0 ? (step * 200 + total) / (total * 2) : 0;
  std::u16string text = IntToStr(percent);
  // Pads one digit to two: 5 becomes "05%".
  if (text.size() < 2) text.insert(0, 1, u'0');
  return text + u"%";
}

std::size_t ContextWorkers() {
  // hardware_concurrency may return 0 when unknown; the max keeps at least one worker.
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// Infix: the text around each hit.
class TInfixSteps final : public TStepper {
 public:
  TInfixSteps(const TSrcUnpacker& text, std::span<const std::int32_t> hits, std::int32_t before,
              std::int32_t window)
      : text_(text.reader()), hits_(hits), before_(before), window_(window) {}

  void run(std::int64_t from, std::int64_t to, TWordCounts& found,
           const std::function<bool(std::int64_t step)>& wanted) override {
    for (std::int64_t step = from; step < to && wanted(step); ++step) {
      const std::int32_t hit = hits_[std::size_t(step)];
      // Hits equal to 0 are skipped and add no word.
      if (hit == 0) continue;
      // The text starts `before_` units ahead of the hit and is `window_` long. Tags are stripped
      // and blanks trimmed; a text left empty is not counted.
      std::u16string text = widetrim(StripTags(text_->getvofftext(hit - before_, window_, 0)));
      if (!text.empty()) found.add(std::move(text));
    }
  }

 private:
  std::unique_ptr<TSrcUnpacker> text_;
  std::span<const std::int32_t> hits_;
  std::int32_t before_, window_;
};

// RegEx: the matches in each line. Each stepper has an expression of its own, compiled for its thread.
class TRegexSteps final : public TStepper {
 public:
  TRegexSteps(const TSrcUnpacker& text, const QRegularExpression& expression)
      : text_(text.reader()), expression_(expression.pattern(), expression.patternOptions()) {}

  void run(std::int64_t from, std::int64_t to, TWordCounts& found,
           const std::function<bool(std::int64_t step)>& wanted) override {
    // Gives fromRawData a non-null pointer for an empty line.
    static constexpr char16_t kNoText[1] = {};
    for (std::int64_t line = from; line < to && wanted(line); ++line) {
      // The line is matched in place, where the text store holds it.
      const std::u16string_view text = text_->linetext(std::int32_t(line), joined_);
      // fromRawData does not copy, so lineText must not outlive the view it borrows.
      const QString lineText = QString::fromRawData(
          reinterpret_cast<const QChar*>(text.empty() ? kNoText : text.data()), qsizetype(text.size()));
      // Most lines have no match: one match tells it, without the iterator's own keeping.
      if (const QRegularExpressionMatch first = expression_.match(lineText);
          !first.hasMatch() && first.isValid())
        continue;
      QRegularExpressionMatchIterator matches = expression_.globalMatch(lineText);
      bool emptyAtEnd = false;
      while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const qsizetype length = match.capturedLength(0);
        if (length > 0)
          found.add(std::u16string(text.substr(std::size_t(match.capturedStart(0)), std::size_t(length))));
        // Only the last match decides this: an empty match ending at the line's end.
        emptyAtEnd = length == 0 && match.capturedEnd(0) == lineText.size();
      }
      // The iterator is left invalid by a match that ended in an error (the match limit), and also after an
      // empty match at the end of the line, where there is nothing left to match.
      if (!matches.isValid() && !emptyAtEnd) found.giveUpLines();
    }
  }

 private:
  std::unique_ptr<TSrcUnpacker> text_;
  QRegularExpression expression_;
  std::u16string joined_;
};

}  // namespace

TContextOutcome RunInfixSearch(const TSorvaneDB& book, std::int32_t before, std::int32_t after,
                               TWideStringList& results, std::u16string_view query,
                               TContextProgress& progress, std::size_t workers,
                               const TSearchSettings& settings) {
  // The outcome is not stopped, and results are left as they were.
  if (before + after <= 0 || query.empty()) return {};
  TSearch search;
  search.setsettings(settings);
  search.execute(book, query);
  // The sum is taken in 64 bits and then narrowed: before 3, a two-character query and after 4
  // give a window of 9.
  const auto window = std::int32_t(std::int64_t(before) + std::int64_t(codePoints(query)) + after);
  std::vector<std::int32_t> hits;
  search.appendvalues(hits);
  TWordCounts found;
  const bool stopped = RunSteps(
      std::int64_t(hits.size()),
      [&] { return std::make_unique<TInfixSteps>(book.text(), hits, before, window); }, workers, progress,
      found);
  // With many words, the shards are ranked on `workers` threads.
  found.moveTo(results, workers);
  return {stopped, 0};
}

std::optional<QString> RegexError(const QString& pattern) {
  const QRegularExpression expression(pattern);
  if (expression.isValid()) return std::nullopt;
  // The error message followed by its offset in parentheses.
  return expression.errorString() + QStringLiteral(" (%1)").arg(expression.patternErrorOffset());
}

TContextOutcome RunRegexSearch(const TSorvaneDB& book, const QRegularExpression& expression,
                               TWideStringList& results, TContextProgress& progress, std::size_t workers) {
  TWordCounts found;
  // One step per line of the book.
  const bool stopped = RunSteps(
      book.text().linecount(), [&] { return std::make_unique<TRegexSteps>(book.text(), expression); },
      workers, progress, found);
  found.moveTo(results, workers);
  return {stopped, found.linesGivenUp()};
}

std::vector<TPartialItem> PartialItems(std::u16string_view query, const TComponentTable* table) {
  TWideStringLists typed;
  // `taken` counts every character looked at, CJK or not, so only the first two are checked: for
  // "x中文" only 中 is taken. Each character is tested by its first unit.
  for (std::size_t at = 0, taken = 0; at < query.size() && taken < 2; ++taken) {
    const auto [cp, units] = characterAt(query, at);
    if (iscjk(query[at])) typed.Add(query.substr(at, units));
    at += units;
  }
  std::vector<TPartialItem> items;
  if (typed.GetCount() == 0) return items;
  // Fills each typed entry's container list. Without a table every item is empty.
  if (table) table->addcontainers(typed);
  for (int i = 0; i < typed.GetCount(); ++i)
    items.push_back(table ? partialItem(*table, typed.getStringList(i)) : TPartialItem{});
  return items;
}

TContextOutcome RunPartialSearch(const TSorvaneDB& book, const std::vector<TPartialItem>& items,
                                 TWideStringList& results, bool sameParts, TContextProgress& progress,
                                 const TSearchSettings& settings) {
  TWordCounts counts;
  TContextOutcome outcome;
  // No items leave counts empty and the outcome at its default.
  if (items.size() == 1) outcome = partialOfOne(book, items[0], counts, progress);
  if (items.size() == 2)
    outcome = partialOfTwo(book, items[0], items[1], sameParts, counts, progress, settings);
  counts.moveTo(results);
  return outcome;
}

std::u16string SplitLastCharacter(std::u16string_view text, const TComponentTable* table) {
  std::u16string out(text);
  if (out.empty() || !table) return out;
  std::size_t last = out.size() - 1;
  // When the last two units form a surrogate pair, the start moves back one so that the pair is
  // replaced whole.
  if (last > 0 && isLowSurrogate(out[last]) && isHighSurrogate(out[last - 1])) --last;
  const std::u16string components = componentsOf(*table, std::u16string_view(out).substr(last));
  // Everything from `last` to the end is replaced: "AB", where B's components are "CD", becomes
  // "ACD".
  if (!components.empty()) out.replace(last, std::u16string::npos, components);
  return out;
}

std::optional<TContextRunSlot> TContextRunSlot::take() {
  bool expected = false;
  // The exchange succeeds only while the flag is false, so of callers racing for the slot, exactly
  // one gets it.
  if (!taken_.compare_exchange_strong(expected, true)) return std::nullopt;
  return TContextRunSlot();
}

TContextRunSlot::~TContextRunSlot() {
  // A moved-from slot has held_ false, so only its last owner clears the flag.
  if (held_) taken_.store(false);
}

}  // namespace sorvane
