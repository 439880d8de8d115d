#include "engine/phrase.h"

#include <algorithm>
#include <array>
#include <climits>

#include "engine/basetype.h"
#include "engine/tokenize.h"
#include "engine/vdb.h"
#include "engine/widetext.h"

namespace sorvane {

TSearchSettings SearchSettings;

namespace {

// "?" and "*" are put in their full-width forms before tokenizing, so that each is a token of its own even
// inside a Latin word.
constexpr char16_t kWideOne = u'\uFF1F';
constexpr char16_t kWideStar = u'\uFF0A';

// One position of a phrase, or a wildcard that widens the "*" before it.
struct PhraseToken {
  enum class Kind { kWord, kOne, kStar, kWiden };
  Kind kind;
  std::u16string text;
};

std::u16string widenWildcards(std::u16string_view phrase) {
  std::u16string text(phrase);
  for (char16_t& c : text) {
    if (c == u'?') c = kWideOne;
    if (c == u'*') c = kWideStar;
  }
  return text;
}

bool hasStar(std::u16string_view phrase) {
  return phrase.find_first_of(u"*\uFF0A") != std::u16string_view::npos;
}

// The tokens of a phrase up to kMaxTokens positions. A wildcard right after a "*" widens that "*" instead of
// taking a position of its own.
std::vector<PhraseToken> phraseTokens(std::u16string_view phrase) {
  const std::u16string text = widenWildcards(phrase);
  TTokenizer tokenizer(text);
  std::vector<PhraseToken> tokens;
  std::size_t positions = 0;
  bool afterStar = false;
  while (!tokenizer.eof() && positions < TPhraseHits::kMaxTokens) {
    std::u16string token = widetrim(tokenizer.NextToken());
    if (token.empty()) continue;
    const bool one = token.size() == 1 && token[0] == kWideOne;
    const bool star = token.size() == 1 && token[0] == kWideStar;
    using Kind = PhraseToken::Kind;
    const Kind kind = (one || star) && afterStar ? Kind::kWiden
                      : one                      ? Kind::kOne
                      : star                     ? Kind::kStar
                                                 : Kind::kWord;
    if (kind != Kind::kWiden) ++positions;
    tokens.push_back({kind, std::move(token)});
    afterStar = star;
  }
  return tokens;
}

std::int32_t addSaturated(std::int32_t a, std::int32_t b) {
  return std::int32_t(std::min<std::int64_t>(std::int64_t(a) + b, INT32_MAX));
}

std::unique_ptr<TPackedList> wildcardList(std::int32_t gap) {
  auto list = std::make_unique<TPackedList>();
  list->gap = gap;
  list->freeze();
  return list;
}

std::vector<std::u16string_view> splitAtCommas(std::u16string_view text) {
  std::vector<std::u16string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(u',', start);
    parts.push_back(text.substr(start, comma == std::u16string_view::npos ? comma : comma - start));
    if (comma == std::u16string_view::npos) return parts;
    start = comma + 1;
  }
}

// The voffs of any of the variants the book has, ascending and distinct.
std::unique_ptr<TPackedList> unionOfPostings(const TSorvaneDB& book,
                                             const std::vector<std::u16string_view>& variants) {
  std::vector<std::int32_t> values;
  for (std::u16string_view variant : variants) {
    if (std::unique_ptr<TPackedList> list = book.tokenpostings(variant)) {
      const std::vector<std::int32_t> more = hitvalues(*list);
      values.insert(values.end(), more.begin(), more.end());
    }
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  auto list = std::make_unique<TPackedList>();
  for (std::int32_t v : values) list->add(v);
  list->freeze();
  return list;
}

// The postings a word of a phrase matches: its own, or with synonyms on, those of its variants. Null when
// the book has no such word.
std::unique_ptr<TPackedList> wordPostings(const TSorvaneDB& book, std::u16string_view word) {
  if (SearchSettings.synonyms) {
    const std::u16string line = book.synonym(word);
    if (line != word) {
      const std::vector<std::u16string_view> variants = splitAtCommas(line);
      if (variants.size() == 1) return book.tokenpostings(variants[0]);
      return unionOfPostings(book, variants);
    }
  }
  return book.tokenpostings(word);
}

// The starts t from which some start of the next run lies in [t + length + 1, t + length + window].
std::vector<std::int32_t> reachingStarts(const std::vector<std::int32_t>& starts, std::int64_t length,
                                         std::int64_t window, const std::vector<std::int32_t>& next) {
  std::vector<std::int32_t> reaching;
  auto it = next.begin();
  for (std::int32_t t : starts) {
    const std::int64_t lo = t + length + 1;
    it = std::lower_bound(it, next.end(), lo, [](std::int32_t v, std::int64_t x) { return v < x; });
    if (it == next.end()) break;
    if (*it <= lo - 1 + window) reaching.push_back(t);
  }
  return reaching;
}

std::int64_t runLength(std::size_t first, std::size_t last) {
  return std::int64_t(last - first + 1);
}

}  // namespace

std::vector<std::int32_t> hitvalues(TPackedList& list) {
  std::vector<std::int32_t> values;
  list.rewind();
  list.appendvalues(values);
  return values;
}

std::int32_t TPhraseHits::counttokens(std::u16string_view phrase) {
  std::int32_t count = 0;
  for (const PhraseToken& token : phraseTokens(phrase))
    if (token.kind != PhraseToken::Kind::kWiden) ++count;
  return count;
}

void TPhraseHits::clearterms() {
  // The list may be a view of one of the token lists: it goes first.
  static_cast<TPackedList&>(*this) = TPackedList();
  lists_.clear();
  runs_.clear();
  feasibleRunStarts_.clear();
  tokencount = 0;
}

void TPhraseHits::assignhits(std::vector<std::int32_t> values) {
  // Hits usually come sorted; sorting them again would cost more than the search that found them.
  if (!std::is_sorted(values.begin(), values.end())) std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  static_cast<TPackedList&>(*this) = TPackedList();
  assignvalues(values);
}

void TPhraseHits::search(const TSorvaneDB& book, std::u16string_view phrase, std::int32_t gap) {
  clearterms();
  book_ = &book;
  wildcard_ = hasStar(phrase);
  combined = false;
  if (!readTokens(phrase, std::max(gap, 1))) {
    clearterms();
    return;
  }
  tokencount = std::int32_t(lists_.size());
  if (lists_.size() == 1) {
    makeview(*lists_[0]);
    this->gap = 0;
  } else if (!lists_.empty()) {
    assignhits(matchStarts());
  }
  rewind();
}

bool TPhraseHits::readTokens(std::u16string_view phrase, std::int32_t gap) {
  for (const PhraseToken& token : phraseTokens(phrase)) {
    switch (token.kind) {
      case PhraseToken::Kind::kWiden:
        lists_.back()->gap = addSaturated(lists_.back()->gap, gap);
        break;
      case PhraseToken::Kind::kOne:
        lists_.push_back(wildcardList(1));
        break;
      case PhraseToken::Kind::kStar:
        lists_.push_back(wildcardList(gap));
        break;
      case PhraseToken::Kind::kWord: {
        std::unique_ptr<TPackedList> postings = wordPostings(*book_, token.text);
        if (!postings) return false;
        lists_.push_back(std::move(postings));
        break;
      }
    }
  }
  return true;
}

// A "*" followed by a word ends a run; every other position keeps a fixed distance from its run's start.
std::vector<TPhraseHits::Run> TPhraseHits::splitRuns() const {
  std::vector<Run> runs;
  Run run;
  for (std::size_t i = 1; i + 1 < lists_.size(); ++i) {
    if (lists_[i]->gap > 1 && lists_[i + 1]->gap == 0) {
      run.last = i - 1;
      run.window = lists_[i]->gap;
      runs.push_back(run);
      run = Run{i + 1, i + 1, 0};
    }
  }
  run.last = lists_.size() - 1;
  runs.push_back(run);
  return runs;
}

std::vector<std::int32_t> TPhraseHits::matchStarts() {
  if (lists_[0]->gap != 0) return {};  // a leading wildcard has no word to stand on
  runs_ = splitRuns();
  std::vector<std::vector<std::int32_t>> starts;
  for (const Run& run : runs_) {
    starts.push_back(runStarts(run));
    if (starts.back().empty()) return {};
  }
  for (std::size_t k = runs_.size() - 1; k-- > 0;)
    starts[k] =
        reachingStarts(starts[k], runLength(runs_[k].first, runs_[k].last), runs_[k].window, starts[k + 1]);
  feasibleRunStarts_.assign(std::make_move_iterator(starts.begin() + 1),
                            std::make_move_iterator(starts.end()));
  return std::move(starts[0]);
}

// The starts at which every word of the run stands at its distance. The candidates are the postings of the
// run's rarest word, taken one by one; each is tested against the other words from the rarest on, so that
// the long lists of frequent words are only consulted for the few candidates that pass the rarer ones. Every
// list is read through a block reader: a block that holds no wanted position is passed over undecoded, and
// nothing is decoded into memory beyond a block per word.
std::vector<std::int32_t> TPhraseHits::runStarts(const Run& run) {
  std::vector<std::size_t> words;
  for (std::size_t i = run.first; i <= run.last; ++i)
    if (lists_[i]->gap == 0) words.push_back(i);
  std::stable_sort(words.begin(), words.end(),
                   [&](std::size_t a, std::size_t b) { return lists_[a]->count() < lists_[b]->count(); });
  const std::int64_t driverOffset = std::int64_t(words.front() - run.first);
  TBlockReader driver(*lists_[words.front()]);
  std::vector<TBlockReader> others;
  std::vector<std::int64_t> offsets;
  for (std::size_t k = 1; k < words.size(); ++k) {
    others.emplace_back(*lists_[words[k]]);
    offsets.push_back(std::int64_t(words[k] - run.first));
  }
  std::vector<std::int32_t> starts;
  for (bool more = driver.start(); more; more = driver.advance()) {
    const std::int64_t start = std::int64_t(driver.value()) - driverOffset;
    bool found = true;
    for (std::size_t k = 0; k < others.size() && found; ++k) {
      const std::int64_t pos = start + offsets[k];
      if (pos < 1) {
        found = false;
      } else if (!others[k].seek(pos)) {
        return starts;  // the word stands nowhere further on: no later start can match
      } else {
        found = others[k].value() == pos;
      }
    }
    if (found) starts.push_back(std::int32_t(start));
  }
  return starts;
}

std::int32_t TPhraseHits::hitlength() {
  if (!wildcard_ || runs_.size() <= 1) return tokencount;
  // The earliest way the phrase matches: each run at the first start, within its window, from which the
  // rest of the phrase matches.
  const std::int64_t start = currentvalue();
  std::int64_t t = start;
  for (std::size_t k = 0; k + 1 < runs_.size(); ++k) {
    const std::vector<std::int32_t>& next = feasibleRunStarts_[k];
    const std::int64_t lo = t + runLength(runs_[k].first, runs_[k].last) + 1;
    const auto it =
        std::lower_bound(next.begin(), next.end(), lo, [](std::int32_t v, std::int64_t x) { return v < x; });
    if (it == next.end() || *it > lo - 1 + runs_[k].window) return 0;
    t = *it;
  }
  const std::int64_t last = t + runLength(runs_.back().first, runs_.back().last) - 1;
  return clampToInt32(std::max<std::int64_t>(last - start + 1, 0));
}

}  // namespace sorvane
