#include "engine/phrase.h"

#include <algorithm>
#include <array>
#include <climits>

#include "engine/basetype.h"
#include "engine/pairindex.h"
#include "engine/tokenize.h"
#include "engine/vdb.h"
#include "engine/widetext.h"

namespace sorvane {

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

// The voffs of any of the variants the book has, ascending and distinct.
std::unique_ptr<TPackedList> unionOfPostings(const TSorvaneDB& book,
                                             const std::vector<std::u16string>& variants) {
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

// The words whose postings a word of a phrase matches: itself, or with synonyms on, its variants.
std::vector<std::u16string> wordVariants(const TSorvaneDB& book, std::u16string_view word,
                                         const TSearchSettings& settings) {
  if (settings.synonyms) {
    const std::u16string line = book.synonym(word);
    if (line != word) {
      std::vector<std::u16string> variants;
      for (std::u16string_view variant : widesplit(line, u',')) variants.emplace_back(variant);
      return variants;
    }
  }
  return {std::u16string(word)};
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

// Moves a list forward to its first value at or above `target` and returns it; sets eof when there is none.
// Targets only grow, so the cursor never moves back. A near target is reached by decoding item by item, a far
// one through the skip table.
std::int32_t advanceTo(TPackedList& list, std::int32_t target) {
  constexpr int kSteps = 8;
  for (int i = 0; i < kSteps && list.currentvalue() < target; ++i)
    if (list.next(), list.eof()) return list.currentvalue();
  if (list.currentvalue() < target) list.seekafter(target - 1);
  return list.currentvalue();
}

// A list this many times longer than the positions looked for in it is probed through its skip table;
// a shorter one is decoded whole.
constexpr std::int64_t kProbeRatio = 256;

// Stretches of positions, ascending and apart, each with the number of positions of the stretches before it.
struct Stretch {
  std::int64_t lo = 0, hi = 0;  // inclusive
  std::int64_t before = 0;
};

// The number of positions the stretches cover.
std::int64_t coveredBy(const std::vector<Stretch>& stretches) {
  if (stretches.empty()) return 0;
  const Stretch& last = stretches.back();
  return last.before + last.hi - last.lo + 1;
}

// The positions inside the stretches at which the book posts a token (a character, a word or a punctuation
// mark; blanks, line breaks and markup are not posted), ascending. Every posting list is looked through: one
// far longer than the stretches are many is probed stretch by stretch, another decoded whole. Decoded values
// are marked one step each in a map of every position from the first stretch to the last, unless that map
// would take more than eight bits a posting (a book whose lists are damaged); then only the positions of the
// stretches are mapped, and reached by jumps.
std::vector<std::int32_t> postedWithin(const TROMBlocks& tokens, const std::vector<Stretch>& stretches) {
  if (stretches.empty()) return {};
  std::vector<TPackedList> lists;
  std::int64_t postings = 0;
  for (std::int32_t i = 0; i < tokens.count(); ++i) {
    lists.push_back(TPackedList::createonrom(tokens.getitem(i)));
    postings += lists.back().count();
  }
  const std::int64_t lo = stretches.front().lo, hi = stretches.back().hi;
  const bool dense = hi - lo < 8 * postings;
  std::vector<bool> posted(std::size_t(dense ? hi - lo + 1 : coveredBy(stretches)));
  const auto slot = [&](const Stretch& s, std::int64_t v) {
    return std::size_t(dense ? v - lo : s.before + v - s.lo);
  };
  const auto below = [](std::int32_t v, std::int64_t x) { return v < x; };
  std::vector<std::int32_t> values;
  for (TPackedList& list : lists) {
    if (std::int64_t(list.count()) / kProbeRatio >= std::int64_t(stretches.size())) {
      list.rewind();
      for (const Stretch& s : stretches) {
        // A damaged list need not ascend: only values inside the stretch are marked.
        for (std::int32_t v = advanceTo(list, std::int32_t(s.lo)); !list.eof() && v <= s.hi; v = list.next())
          if (v >= s.lo) posted[slot(s, v)] = true;
        if (list.eof()) break;
      }
      continue;
    }
    values.clear();
    list.appendvalues(values);
    auto v = std::lower_bound(values.begin(), values.end(), lo, below);
    if (dense) {
      for (; v != values.end() && *v <= hi; ++v)
        if (*v >= lo) posted[std::size_t(*v - lo)] = true;
      continue;
    }
    for (auto s = stretches.begin(); v != values.end() && s != stretches.end();) {
      if (*v < s->lo)
        v = std::lower_bound(v, values.end(), s->lo, below);
      else if (*v > s->hi)
        s = std::partition_point(s, stretches.end(), [&](const Stretch& t) { return t.hi < *v; });
      else
        posted[slot(*s, *v++)] = true;
    }
  }
  std::vector<std::int32_t> found;
  for (const Stretch& s : stretches)
    for (std::int64_t p = s.lo; p <= s.hi; ++p)
      if (posted[slot(s, p)]) found.push_back(std::int32_t(p));
  return found;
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
  tokenIds_.clear();
  deferred_.clear();
  pairs_.reset();
  runs_.clear();
  feasibleRunStarts_.clear();
  lead_ = 0;
  leadWindow_ = 0;
  leadRunStarts_.clear();
  tokencount = 0;
}

void TPhraseHits::assignhits(std::vector<std::int32_t> values) {
  // Hits usually come sorted; sorting them again would cost more than the search that found them.
  if (!std::is_sorted(values.begin(), values.end())) std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  static_cast<TPackedList&>(*this) = TPackedList();
  assignvalues(values);
}

void TPhraseHits::search(const TSorvaneDB& book, std::u16string_view phrase, std::int32_t gap,
                         const TSearchSettings& settings) {
  const std::shared_ptr<const TPairIndex> pairs = book.pairindex();
  find(book, phrase, gap, settings, pairs);
  // An index whose file was cut short while it was read may have shown zeros for what it held: the search is
  // made again from the postings alone, and the index, marked damaged, leaves the book (which has it built
  // anew) at once.
  if (pairs && pairs->cutshort()) {
    book.pairindex();
    find(book, phrase, gap, settings, nullptr);
  }
}

void TPhraseHits::find(const TSorvaneDB& book, std::u16string_view phrase, std::int32_t gap,
                       const TSearchSettings& settings, std::shared_ptr<const TPairIndex> pairs) {
  clearterms();
  book_ = &book;
  pairs_ = std::move(pairs);
  wildcard_ = hasStar(phrase);
  combined = false;
  if (!readTokens(phrase, std::max(gap, 1), settings)) {
    clearterms();
    return;
  }
  tokencount = std::int32_t(lists_.size());
  if (lists_.size() == 1) {
    makeview(wordList(0));
    this->gap = 0;
  } else if (!lists_.empty()) {
    assignhits(matchStarts());
  }
  rewind();
}

bool TPhraseHits::readTokens(std::u16string_view phrase, std::int32_t gap, const TSearchSettings& settings) {
  for (const PhraseToken& token : phraseTokens(phrase)) {
    switch (token.kind) {
      case PhraseToken::Kind::kWiden:
        lists_.back()->gap = addSaturated(lists_.back()->gap, gap);
        break;
      case PhraseToken::Kind::kOne:
        lists_.push_back(wildcardList(1));
        tokenIds_.push_back(-1);
        deferred_.push_back(false);
        break;
      case PhraseToken::Kind::kStar:
        lists_.push_back(wildcardList(gap));
        tokenIds_.push_back(-1);
        deferred_.push_back(false);
        break;
      case PhraseToken::Kind::kWord:
        if (!readWord(token.text, settings)) return false;
        break;
    }
  }
  return true;
}

bool TPhraseHits::readWord(std::u16string_view word, const TSearchSettings& settings) {
  const std::vector<std::u16string> variants = wordVariants(*book_, word, settings);
  if (variants.size() > 1) {
    std::unique_ptr<TPackedList> list = unionOfPostings(*book_, variants);
    if (!list) return false;
    lists_.push_back(std::move(list));
    tokenIds_.push_back(-1);
    deferred_.push_back(false);
    return true;
  }
  const std::int32_t token = book_->tokenindex(variants.front());
  if (token < 0) return false;
  tokenIds_.push_back(token);
  // With a pair index the word's own postings are often never read: they are taken when first needed.
  deferred_.push_back(pairs_ != nullptr);
  if (pairs_) {
    lists_.push_back(std::make_unique<TPackedList>());
    return true;
  }
  std::unique_ptr<TPackedList> list = book_->tokenpostingsat(token);
  if (!list) return false;  // a damaged table places no item for it
  lists_.push_back(std::move(list));
  return true;
}

std::unique_ptr<TPackedList> TPhraseHits::postingsOrNone(std::int32_t token) const {
  if (std::unique_ptr<TPackedList> list = book_->tokenpostingsat(token)) return list;
  // A token whose item a damaged table does not place stands nowhere.
  auto none = std::make_unique<TPackedList>();
  none->freeze();
  return none;
}

const TPackedList& TPhraseHits::wordList(std::size_t i) {
  if (deferred_[i]) {
    lists_[i] = postingsOrNone(tokenIds_[i]);
    deferred_[i] = false;
  }
  return *lists_[i];
}

// The runs from the list `first` (a word) on. A "*" followed by a word ends a run; every other position keeps
// a fixed distance from its run's start.
std::vector<TPhraseHits::Run> TPhraseHits::splitRuns(std::size_t first) const {
  std::vector<Run> runs;
  Run run{first, first, 0};
  for (std::size_t i = first + 1; i + 1 < lists_.size(); ++i) {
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
  const auto firstWord =
      std::find_if(lists_.begin(), lists_.end(), [](const auto& list) { return list->gap == 0; });
  if (firstWord == lists_.end()) return {};  // wildcards alone have no word to stand on
  lead_ = std::size_t(firstWord - lists_.begin());
  // Only the last wildcard before a word can be a "*" that keeps its window: one before it would have
  // widened it instead.
  leadWindow_ = lead_ > 0 ? lists_[lead_ - 1]->gap : 0;
  runs_ = splitRuns(lead_);
  std::vector<std::vector<std::int32_t>> starts;
  for (std::size_t k = 0; k < runs_.size(); ++k) {
    // A run after a "*" is looked for only where it can follow a start of the run before it: the few
    // places after a rare word, not the whole list of a frequent one.
    std::vector<Window> within;
    if (k > 0) {
      const std::int64_t length = runLength(runs_[k - 1].first, runs_[k - 1].last);
      for (const std::int32_t t : starts[k - 1]) {
        const std::int64_t lo = t + length + 1, hi = t + length + runs_[k - 1].window;
        if (!within.empty() && lo <= within.back().hi + 1)
          within.back().hi = std::max(within.back().hi, hi);
        else
          within.push_back({lo, hi});
      }
    }
    starts.push_back(runStarts(runs_[k], k > 0 ? &within : nullptr));
    if (starts.back().empty()) return {};
  }
  for (std::size_t k = runs_.size() - 1; k-- > 0;)
    starts[k] =
        reachingStarts(starts[k], runLength(runs_[k].first, runs_[k].last), runs_[k].window, starts[k + 1]);
  feasibleRunStarts_.assign(std::make_move_iterator(starts.begin() + 1),
                            std::make_move_iterator(starts.end()));
  if (lead_ == 0) return std::move(starts[0]);
  leadRunStarts_ = std::move(starts[0]);
  return leadStarts(leadRunStarts_);
}

// The posted positions from which the first word stands lead_ .. lead_ - 1 + leadWindow_ positions on, at one
// of its starts.
std::vector<std::int32_t> TPhraseHits::leadStarts(const std::vector<std::int32_t>& wordStarts) const {
  const std::int64_t nearest = std::int64_t(lead_), farthest = nearest - 1 + leadWindow_;
  // The stretches must ascend and not overlap; the starts of a damaged posting list may not ascend.
  std::vector<std::int32_t> sorted;
  const std::vector<std::int32_t>* starts = &wordStarts;
  if (!std::is_sorted(wordStarts.begin(), wordStarts.end())) {
    sorted = wordStarts;
    std::sort(sorted.begin(), sorted.end());
    starts = &sorted;
  }
  std::vector<Stretch> stretches;
  for (std::int32_t w : *starts) {
    const std::int64_t lo = std::max<std::int64_t>(1, w - farthest), hi = w - nearest;
    if (hi < lo) continue;
    if (!stretches.empty() && lo <= stretches.back().hi + 1) {
      stretches.back().hi = std::max(stretches.back().hi, hi);
      continue;
    }
    stretches.push_back({lo, hi, coveredBy(stretches)});
  }
  return postedWithin(book_->tokens(), stretches);
}

std::int64_t TPhraseHits::afterLead(std::int64_t start) const {
  const std::int64_t lo = start + std::int64_t(lead_);
  const auto it = std::lower_bound(leadRunStarts_.begin(), leadRunStarts_.end(), lo,
                                   [](std::int32_t v, std::int64_t x) { return v < x; });
  if (it == leadRunStarts_.end() || *it > lo - 1 + leadWindow_) return -1;
  return *it;
}

// The lists that together say where the run's words stand, each at its distance from the run's start. With
// a pair index, each stretch of words side by side is covered from its start by trigrams, three words at a
// time (a trigram's list is never longer than the lists of its two pairs), the last one reaching back to end
// with the stretch; a pair serves where its trigrams are not kept, and a stretch of two. Only the lists taken
// are looked up and read, so that a query's first run in a process brings in few pages of the index. Words
// no list covers (a lone word, or the index cannot say) are read from their own postings. Lists go to
// `found`, which must have room for two per word. False when a pair or trigram never occurs: then the run has
// no start.
bool TPhraseHits::runProbes(const Run& run, std::vector<TPackedList>& found, std::vector<Probe>& probes) {
  using Found = TPairIndex::TFound;
  const auto isWord = [&](std::size_t i) { return i >= run.first && i <= run.last && lists_[i]->gap == 0; };
  std::vector<bool> covered(run.last - run.first + 1);
  // Takes the list of the words from .. to (a pair or a trigram); false when they never stand so.
  const auto take = [&](const std::optional<Found>& where, std::size_t from, std::size_t to) {
    if (!where) return true;
    if (where->kind == Found::Kind::kNever) return false;
    std::optional<TPackedList> list = pairs_->voffs(*where);
    if (!list) return true;  // a damaged index: the words are read from elsewhere
    found.push_back(std::move(*list));
    for (std::size_t w = from; w <= to; ++w) covered[w - run.first] = true;
    probes.push_back({&found.back(), std::int64_t(from - run.first)});
    return true;
  };
  // Takes the trigram at i, else the pair at i; false when either never occurs.
  const auto cover = [&](std::size_t i, bool trigram) {
    const std::optional<Found> pair = pairs_->find(tokenIds_[i], tokenIds_[i + 1]);
    if (pair && pair->kind == Found::Kind::kNever) return false;
    // Only pairs seen often have their trigrams kept.
    if (trigram && pair && pair->kind == Found::Kind::kList)
      if (const std::optional<Found> three = pairs_->find(tokenIds_[i], tokenIds_[i + 1], tokenIds_[i + 2]))
        return take(three, i, i + 2);
    return take(pair, i, i + 1);
  };
  for (std::size_t start = run.first; pairs_ && start <= run.last; ++start) {
    if (!isWord(start)) continue;
    std::size_t end = start;  // the stretch of words start .. end
    while (isWord(end + 1)) ++end;
    for (std::size_t i = start; end > start && i <= end; ++i) {
      if (covered[i - run.first]) continue;
      bool occurs = true;
      if (end - i >= 2) {
        occurs = cover(i, true);
      } else if (end - start >= 2) {  // the trigram that ends the stretch, else its last pair
        occurs = cover(end - 2, true) && (covered[end - run.first] || cover(end - 1, false));
      } else {
        occurs = cover(start, false);
      }
      if (!occurs) return false;
      // Words the index could not say anything of are left to their own postings.
    }
    start = end;
  }
  for (std::size_t i = run.first; i <= run.last; ++i)
    if (isWord(i) && !covered[i - run.first]) probes.push_back({&wordList(i), std::int64_t(i - run.first)});
  return true;
}

// The starts at which every word of the run stands at its distance. The candidates are the values of the
// shortest list, taken one by one; each is tested against the other lists from the shortest on, so that the
// long lists of frequent words are only consulted for the few candidates that pass the shorter ones. Every
// list is read through a block reader: a block that holds no wanted position is passed over undecoded, and
// nothing is decoded into memory beyond a block per list.
std::vector<std::int32_t> TPhraseHits::runStarts(const Run& run, const std::vector<Window>* within) {
  std::vector<TPackedList> found;
  found.reserve(2 * (run.last - run.first + 1));
  std::vector<Probe> probes;
  if (!runProbes(run, found, probes)) return {};
  std::stable_sort(probes.begin(), probes.end(),
                   [](const Probe& a, const Probe& b) { return a.list->count() < b.list->count(); });
  TBlockReader driver(*probes.front().list);
  // Each reader holds a decoded block: grown one by one, they would bring in fresh pages of memory that a
  // query's first run in a process pays for.
  std::vector<TBlockReader> others;
  others.reserve(probes.size() - 1);
  for (std::size_t k = 1; k < probes.size(); ++k) others.emplace_back(*probes[k].list);
  std::vector<std::int32_t> starts;
  // With `within`, the driver goes on from a candidate to the first one whose start lies in a stretch,
  // passing over the blocks in between.
  std::size_t stretch = 0;
  const auto inStretch = [&](bool more) {
    while (more && within) {
      const std::int64_t start = std::int64_t(driver.value()) - probes.front().offset;
      while (stretch < within->size() && (*within)[stretch].hi < start) ++stretch;
      if (stretch == within->size()) return false;
      if (start >= (*within)[stretch].lo) return true;
      more = driver.seek((*within)[stretch].lo + probes.front().offset);
    }
    return more;
  };
  for (bool more = inStretch(driver.start()); more; more = inStretch(driver.advance())) {
    const std::int64_t start = std::int64_t(driver.value()) - probes.front().offset;
    bool found = true;
    for (std::size_t k = 0; k < others.size() && found; ++k) {
      const std::int64_t pos = start + probes[k + 1].offset;
      if (pos < 1) {
        found = false;
      } else if (!others[k].seek(pos)) {
        return starts;  // the list holds nothing further on: no later start can match
      } else {
        found = others[k].value() == pos;
      }
    }
    if (found) starts.push_back(std::int32_t(start));
  }
  return starts;
}

std::int32_t TPhraseHits::hitlength() {
  if (!wildcard_ || (runs_.size() <= 1 && lead_ == 0)) return tokencount;
  // The earliest way the phrase matches: each run at the first start, within its window, from which the
  // rest of the phrase matches.
  const std::int64_t start = currentvalue();
  std::int64_t t = lead_ > 0 ? afterLead(start) : start;
  if (t < 0) return 0;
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
