#include "app/search/contextsearch.h"

#include <QRegularExpressionMatchIterator>
#include <algorithm>
#include <unordered_map>

#include "engine/basetype.h"
#include "engine/search.h"
#include "engine/srcpack.h"
#include "engine/tokenize.h"
#include "engine/vdb.h"
#include "engine/widetext.h"
#include "render/charkey.h"
#include "render/componenttable.h"

namespace sorvane {

std::atomic<bool> TContextRunSlot::taken_{false};

namespace {

// Words counted as they are found: a run over a large book finds millions, of which few are distinct.
class TWordCounts {
 public:
  void add(std::u16string word, std::int64_t times = 1) { counts_[std::move(word)] += times; }
  std::size_t distinct() const { return counts_.size(); }

  // The words into results (after what it holds), most frequent first.
  void moveTo(TWideStringList& results) {
    results.BeginUpdate();
    for (auto& [word, count] : counts_) results.AddObject(word, std::intptr_t(count));
    results.EndUpdate();
    counts_.clear();
    sortbyfrequency(results);
  }

 private:
  std::unordered_map<std::u16string, std::int64_t> counts_;
};

// The step loop of a run: progress every kProgressEvery steps, the question after every step.
class TSteps {
 public:
  TSteps(TContextProgress& progress, std::int64_t total) : progress_(progress), total_(total) {}

  // Call before each step; false when the run is to stop.
  bool next() {
    if (step_ % kProgressEvery == 0) progress_.progress(step_, total_);
    if (!progress_.goOn()) {
      stopped_ = true;
      return false;
    }
    ++step_;
    return true;
  }
  std::int64_t done() const { return step_; }
  bool stopped() const { return stopped_; }

 private:
  TContextProgress& progress_;
  std::int64_t total_;
  std::int64_t step_ = 0;
  bool stopped_ = false;
};

std::size_t codePoints(std::u16string_view text) {
  return std::size_t(std::count_if(text.begin(), text.end(), [](char16_t c) { return !isLowSurrogate(c); }));
}

// The character that starts at `at` (a surrogate pair as one) and how many units it takes.
std::pair<char32_t, std::size_t> characterAt(std::u16string_view text, std::size_t at) {
  if (at + 1 < text.size() && isHighSurrogate(text[at]) && isLowSurrogate(text[at + 1]))
    return {joinSurrogates(text[at], text[at + 1]), 2};
  return {text[at], 1};
}

std::u16string componentsOf(const TComponentTable& table, std::u16string_view character) {
  std::u16string components;
  table.componentstr(charKey(characterAt(character, 0).first), components);
  return components;
}

std::u16string withoutFirst(std::u16string text, std::u16string_view part) {
  const std::size_t at = text.find(part);
  if (at != std::u16string::npos) text.erase(at, part.size());
  return text;
}

TPartialItem partialItem(const TComponentTable& table, const TWideStringList* containers) {
  TPartialItem item;
  if (!containers || containers->GetCount() == 0) return item;
  const std::u16string& typed = containers->Get(0);
  for (int i = 0; i < containers->GetCount(); ++i) {
    const std::u16string& character = containers->Get(i);
    item.push_back({character, withoutFirst(componentsOf(table, character), typed)});
  }
  return item;
}

std::int64_t hitCount(const TSorvaneDB& book, std::u16string_view word) {
  TSearch search;
  search.execute(book, word);
  return search.count();
}

TContextOutcome partialOfOne(const TSorvaneDB& book, const TPartialItem& item, TWordCounts& counts,
                             TContextProgress& progress) {
  TSteps steps(progress, std::int64_t(item.size()));
  for (const TPartialCharacter& c : item) {
    if (!steps.next()) break;
    const std::unique_ptr<TPackedList> postings = book.tokenpostings(c.character);
    if (postings && postings->count() > 0) counts.add(c.character, postings->count());
  }
  return {steps.stopped(), 0};
}

TContextOutcome partialOfTwo(const TSorvaneDB& book, const TPartialItem& first, const TPartialItem& second,
                             bool sameParts, TWordCounts& counts, TContextProgress& progress) {
  TSteps steps(progress, std::int64_t(first.size()) * std::int64_t(second.size()));
  std::size_t shown = 0;
  for (const TPartialCharacter& c1 : first) {
    for (const TPartialCharacter& c2 : second) {
      if (!steps.next()) return {true, 0};
      if (steps.done() % kRefreshEvery == 0 && counts.distinct() != shown) {
        shown = counts.distinct();
        TWordCounts copy = counts;
        TWideStringList soFar;
        copy.moveTo(soFar);
        progress.resultsSoFar(soFar);
      }
      if (sameParts && c1.rest != c2.rest) continue;
      const std::u16string word = c1.character + c2.character;
      if (const std::int64_t hits = hitCount(book, word); hits > 0) counts.add(word, hits);
    }
  }
  return {false, 0};
}

}  // namespace

std::u16string progresstext(std::int64_t step, std::int64_t total) {
  const std::int64_t percent = total > 0 ? (step * 200 + total) / (total * 2) : 0;
  std::u16string text = IntToStr(percent);
  if (text.size() < 2) text.insert(0, 1, u'0');
  return text + u"%";
}

TContextOutcome RunInfixSearch(const TSorvaneDB& book, std::int32_t before, std::int32_t after,
                               TWideStringList& results, std::u16string_view query,
                               TContextProgress& progress) {
  if (before + after <= 0 || query.empty()) return {};
  TSearch search;
  search.execute(book, query);
  const auto window = std::int32_t(std::int64_t(before) + std::int64_t(codePoints(query)) + after);
  TWordCounts counts;
  TSteps steps(progress, search.count());
  search.rewind();
  for (std::int32_t i = 0; i < search.count(); ++i) {
    if (!steps.next()) break;
    const std::int32_t hit = search.next();
    if (hit == 0) continue;
    std::u16string text = widetrim(StripTags(book.text().getvofftext(hit - before, window, 0)));
    if (!text.empty()) counts.add(std::move(text));
  }
  counts.moveTo(results);
  return {steps.stopped(), 0};
}

std::optional<QString> RegexError(const QString& pattern) {
  const QRegularExpression expression(pattern);
  if (expression.isValid()) return std::nullopt;
  return expression.errorString() + QStringLiteral(" (%1)").arg(expression.patternErrorOffset());
}

TContextOutcome RunRegexSearch(const TSorvaneDB& book, const QRegularExpression& expression,
                               TWideStringList& results, TContextProgress& progress) {
  TSrcUnpacker& text = book.text();
  const std::int32_t lines = text.linecount();
  TWordCounts counts;
  TSteps steps(progress, lines);
  TContextOutcome outcome;
  for (std::int32_t line = 0; line < lines; ++line) {
    if (!steps.next()) break;
    const QString lineText = QString::fromStdU16String(text.getline(line, 0));
    QRegularExpressionMatchIterator matches = expression.globalMatch(lineText);
    bool emptyAtEnd = false;
    while (matches.hasNext()) {
      const QRegularExpressionMatch match = matches.next();
      if (match.capturedLength(0) > 0) counts.add(match.captured(0).toStdU16String());
      emptyAtEnd = match.capturedLength(0) == 0 && match.capturedEnd(0) == lineText.size();
    }
    // The iterator is left invalid by a match that ended in an error (the match limit), and also after an
    // empty match at the end of the line, where there is nothing left to match.
    if (!matches.isValid() && !emptyAtEnd) ++outcome.linesGivenUp;
  }
  counts.moveTo(results);
  outcome.stopped = steps.stopped();
  return outcome;
}

std::vector<TPartialItem> PartialItems(std::u16string_view query, const TComponentTable* table) {
  TWideStringLists typed;
  for (std::size_t at = 0, taken = 0; at < query.size() && taken < 2; ++taken) {
    const auto [cp, units] = characterAt(query, at);
    if (iscjk(query[at])) typed.Add(query.substr(at, units));
    at += units;
  }
  std::vector<TPartialItem> items;
  if (typed.GetCount() == 0) return items;
  if (table) table->addcontainers(typed);
  for (int i = 0; i < typed.GetCount(); ++i)
    items.push_back(table ? partialItem(*table, typed.getStringList(i)) : TPartialItem{});
  return items;
}

TContextOutcome RunPartialSearch(const TSorvaneDB& book, const std::vector<TPartialItem>& items,
                                 TWideStringList& results, bool sameParts, TContextProgress& progress) {
  TWordCounts counts;
  TContextOutcome outcome;
  if (items.size() == 1) outcome = partialOfOne(book, items[0], counts, progress);
  if (items.size() == 2) outcome = partialOfTwo(book, items[0], items[1], sameParts, counts, progress);
  counts.moveTo(results);
  return outcome;
}

std::u16string SplitLastCharacter(std::u16string_view text, const TComponentTable* table) {
  std::u16string out(text);
  if (out.empty() || !table) return out;
  std::size_t last = out.size() - 1;
  if (last > 0 && isLowSurrogate(out[last]) && isHighSurrogate(out[last - 1])) --last;
  const std::u16string components = componentsOf(*table, std::u16string_view(out).substr(last));
  if (!components.empty()) out.replace(last, std::u16string::npos, components);
  return out;
}

std::optional<TContextRunSlot> TContextRunSlot::take() {
  bool expected = false;
  if (!taken_.compare_exchange_strong(expected, true)) return std::nullopt;
  return TContextRunSlot();
}

TContextRunSlot::~TContextRunSlot() {
  if (held_) taken_.store(false);
}

}  // namespace sorvane
