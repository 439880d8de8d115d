#include "engine/search.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <functional>
#include <span>

#include "engine/codeconv.h"
#include "engine/diacritic.h"
#include "engine/tokenize.h"
#include "engine/vdb.h"
#include "engine/widetext.h"

namespace sorvane {
namespace {

constexpr char16_t kWideOne = u'\uFF1F';
constexpr char16_t kWideStar = u'\uFF0A';

bool isWildcardUnit(char16_t c) {
  return iswildcard(c) || c == kWideOne || c == kWideStar;
}

bool hasWildcard(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), isWildcardUnit);
}

// Characters, a surrogate pair counting once.
std::size_t characterCount(std::u16string_view text) {
  return std::size_t(std::count_if(text.begin(), text.end(), [](char16_t c) { return !isLowSurrogate(c); }));
}

// Full-width punctuation ending a term is dropped; the full-width wildcards stay, as "?" and "*" would.
std::u16string_view withoutTrailingPunctuation(std::u16string_view item) {
  while (!item.empty() && isfullwidthpunct(item.back()) && !isWildcardUnit(item.back()))
    item.remove_suffix(1);
  return item;
}

// The items of a query, at most TSearch::kMaxItems: each token is an item, except that a run of adjacent
// CJK characters, wildcards and full-width punctuation is one.
std::vector<std::u16string> queryItems(std::u16string_view query) {
  TTokenizer tokenizer(query);
  const std::u16string_view text = tokenizer.text();
  const auto unitAt = [&](std::size_t i) { return i < text.size() ? text[i] : u'\0'; };
  std::vector<std::u16string> items;
  while (!tokenizer.eof() && items.size() < TSearch::kMaxItems) {
    std::u16string raw(tokenizer.NextToken());
    while (!tokenizer.eof() && isqueryideograph(unitAt(tokenizer.tokenstart())) &&
           isqueryideograph(unitAt(tokenizer.position())))
      raw += tokenizer.NextToken();
    std::u16string item = widetrim(withoutTrailingPunctuation(raw));
    if (!item.empty()) items.push_back(std::move(item));
  }
  return items;
}

std::int32_t itemCode(std::u16string_view item) {
  if (item == u",") return TSearch::kUnion;
  if (item == u"+") return TSearch::kNear;
  if (item == u"-") return TSearch::kExclude;
  return TSearch::kTerm;
}

std::int32_t priority(std::int32_t code) {
  switch (code) {
    case TSearch::kUnion:
      return 3;
    case TSearch::kNear:
    case TSearch::kExclude:
      return 1;
    default:
      return 0;
  }
}

bool isOperator(std::int32_t code) {
  return code >= TSearch::kUnion && code <= TSearch::kNotFollowedBy;
}

// The hits of `first` that a hit of `second` follows, beginning 0..window positions after their end (start
// plus length), and the hits of `second` that so follow a hit of `first`. Both inputs ascend, and so do the
// bounds each value looks for, so one pass over each list finds them all.
struct Pairing {
  std::vector<std::int32_t> first, second;
};
Pairing pairsWithin(const std::vector<std::int32_t>& first, std::int64_t length,
                    const std::vector<std::int32_t>& second, std::int64_t window) {
  Pairing pairing;
  auto it = second.begin();
  for (std::int32_t x : first) {
    const std::int64_t lo = x + length;
    while (it != second.end() && *it < lo) ++it;
    if (it == second.end()) break;
    if (*it <= lo + window) pairing.first.push_back(x);
  }
  auto before = first.begin();  // one past the last value of `first` at or below y - length
  for (std::int32_t y : second) {
    const std::int64_t hi = y - length;
    while (before != first.end() && *before <= hi) ++before;
    if (before != first.begin() && *(before - 1) >= hi - window) pairing.second.push_back(y);
  }
  return pairing;
}

// The values of two ranges, ascending and distinct; both ascend and hold distinct values. The smaller value
// is chosen and each range stepped without a branch on their order: the hits of two terms interleave at
// random.
std::vector<std::int32_t> mergeDistinct(std::span<const std::int32_t> a, std::span<const std::int32_t> b) {
  std::vector<std::int32_t> all(a.size() + b.size());
  std::size_t i = 0, j = 0, k = 0;
  while (i < a.size() && j < b.size()) {
    const std::int32_t x = a[i], y = b[j];
    all[k++] = x < y ? x : y;
    i += std::size_t(x <= y);
    j += std::size_t(y <= x);
  }
  const auto rest = i < a.size() ? a.subspan(i) : b.subspan(j);
  std::copy(rest.begin(), rest.end(), all.begin() + std::ptrdiff_t(k));
  all.resize(k + rest.size());
  return all;
}

// The values of either list, ascending and distinct; both ascend and hold distinct values.
std::vector<std::int32_t> merged(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) {
  return mergeDistinct(a, b);
}

// The values of `from` that are not in `drop`; both ascend.
std::vector<std::int32_t> without(const std::vector<std::int32_t>& from,
                                  const std::vector<std::int32_t>& drop) {
  std::vector<std::int32_t> rest;
  rest.reserve(from.size());
  std::set_difference(from.begin(), from.end(), drop.begin(), drop.end(), std::back_inserter(rest));
  return rest;
}

// The distinct values of a hit list, ascending. Phrase and operator results already are; only a list made
// some other way is sorted.
std::vector<std::int32_t> distinctValues(TPackedList& list) {
  std::vector<std::int32_t> values = hitvalues(list);
  if (std::adjacent_find(values.begin(), values.end(), std::greater_equal<>()) == values.end()) return values;
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// The values of either list from 1 on, ascending and distinct; both ascend and hold distinct values.
std::vector<std::int32_t> mergedFromOne(const std::vector<std::int32_t>& a,
                                        const std::vector<std::int32_t>& b) {
  const auto fromOne = [](const std::vector<std::int32_t>& v) {
    return std::span(v).subspan(std::size_t(std::lower_bound(v.begin(), v.end(), 1) - v.begin()));
  };
  return mergeDistinct(fromOne(a), fromOne(b));
}

// A hit list read a block at a time, from its values from 1 on, each block checked to ascend strictly.
class TAscendingBlocks {
 public:
  explicit TAscendingBlocks(const TPackedList& list) : list_(list) {}

  // Decodes blocks until one has a value left; false at the end of the list, or (`damaged` set) when the
  // values do not strictly ascend.
  bool fill() {
    while (at_ == size_) {
      if (next_ >= list_.blockcount()) return false;
      size_ = list_.decodeblock(next_++, block_);
      at_ = 0;
      for (std::size_t i = 0; i < size_; last_ = block_[i++])
        if (block_[i] <= last_) damaged = true;
      if (damaged) return false;
      while (at_ < size_ && block_[at_] < 1) ++at_;
    }
    return true;
  }
  std::span<const std::int32_t> rest() const { return std::span(block_).subspan(at_, size_ - at_); }
  std::int32_t value() const { return block_[at_]; }
  bool done() const { return at_ == size_; }
  void step(std::size_t n) { at_ += n; }

  bool damaged = false;

 private:
  const TPackedList& list_;
  std::array<std::int32_t, TPackedList::kBlockItems> block_;
  std::size_t size_ = 0, at_ = 0;
  std::uint32_t next_ = 0;
  std::int64_t last_ = INT64_MIN;
};

// The union of two hit lists from 1 on, as mergedFromOne gives it, written into `out` while the lists are
// read a block at a time: neither they nor the union are decoded into memory (a union of frequent words has
// hundreds of thousands of hits). The smaller value is taken and each list stepped without a branch on their
// order: the hits of two words interleave at random. False, `out` untouched, when a list does not strictly
// ascend (a damaged posting list): the caller then sorts its values first.
bool streamUnion(const TPackedList& a, const TPackedList& b, TPackedList& out) {
  TAscendingBlocks ra(a), rb(b);
  TPackedListWriter writer(std::size_t(a.count()) + std::size_t(b.count()));
  std::array<std::int32_t, 2 * TPackedList::kBlockItems> merged;
  for (;;) {
    const bool moreA = ra.fill(), moreB = rb.fill();
    if (ra.damaged || rb.damaged) return false;
    if (!moreA || !moreB) {
      if (!moreA && !moreB) break;
      TAscendingBlocks& rest = moreA ? ra : rb;
      writer.put(rest.rest());
      rest.step(rest.rest().size());
      continue;
    }
    const std::span<const std::int32_t> x = ra.rest(), y = rb.rest();
    std::size_t i = 0, j = 0, n = 0;
    while (i < x.size() && j < y.size()) {
      const std::int32_t u = x[i], v = y[j];
      merged[n++] = u < v ? u : v;
      i += std::size_t(u <= v);
      j += std::size_t(v <= u);
    }
    ra.step(i);
    rb.step(j);
    writer.put(std::span(merged).first(n));
  }
  writer.finish(out);
  return true;
}

}  // namespace

struct TSearch::Operand {
  TPhraseHits* hits;
  std::unique_ptr<TPhraseHits> owned;  // results of operators; terms belong to the search
};

std::u16string TSearch::execute(const TSorvaneDB& book, std::u16string_view query, bool synonymsallowed) {
  const auto started = std::chrono::steady_clock::now();
  if (window_ < 1) window_ = kDefaultDistance;
  if (gap_ < 1) gap_ = kDefaultDistance;
  clear();
  book_ = &book;
  query_ = std::u16string(query);
  const std::u16string text = book.simplified() ? codeconv::convert(query, codeconv::kToSimplified) : query_;
  if (text.empty()) return query_;
  parsequery(text);
  evaluateterms(synonymsallowed);
  if (terms_.empty()) return query_;
  if (terms_.size() == 1) {
    makeview(*terms_.front());
    rewind();
  } else {
    evalpostfix();
  }
  ++counter_;
  const auto elapsed = std::chrono::steady_clock::now() - started;
  elapsedMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  elapsedTicks_ = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  return query_;
}

void TSearch::clear() {
  // The result may be a view of a term's hits: it goes first.
  static_cast<TPackedList&>(*this) = TPackedList();
  postfix_.clear();
  terms_.clear();
}

void TSearch::sethits(const TSorvaneDB& book, std::vector<std::int32_t> voffs) {
  clear();
  book_ = &book;
  auto term = std::make_unique<TPhraseHits>();
  term->tokencount = 1;
  term->assignhits(std::move(voffs));
  postfix_.push_back({query_, kTerm, term.get()});
  terms_.push_back(std::move(term));
  makeview(*terms_.front());
  rewind();
  ++counter_;
}

void TSearch::setname(const TSorvaneDB* book, std::u16string_view text) {
  book_ = book;
  name_ = std::u16string(text);
}

std::int32_t TSearch::currentterm() const {
  for (std::size_t i = 0; i < terms_.size(); ++i)
    if (terms_[i]->currentvalue() == currentvalue()) return std::int32_t(i);
  return -1;
}

std::int32_t TSearch::nextterm(std::int32_t voff) const {
  std::int32_t best = 0;
  std::int32_t bestHit = INT32_MAX;
  for (std::size_t i = 0; i < terms_.size(); ++i) {
    const std::int32_t hit = terms_[i]->currentvalue();
    if (hit > voff && hit < bestHit) {
      best = std::int32_t(i);
      bestHit = hit;
    }
  }
  return best;
}

void TSearch::parsequery(std::u16string_view query) {
  postfix_.clear();
  std::vector<TQueryItem> pending;
  bool afterTerm = false;
  bool afterOperator = false;
  for (std::u16string& text : queryItems(query)) {
    const std::int32_t code = itemCode(text);
    if (code == kTerm) {
      if (afterTerm) postfix_.push_back({u"+", kNear, nullptr});
      postfix_.push_back({std::move(text), kTerm, nullptr});
    } else {
      if (afterOperator) continue;
      while (!pending.empty() && priority(pending.back().code) >= priority(code)) {
        postfix_.push_back(std::move(pending.back()));
        pending.pop_back();
      }
      pending.push_back({std::move(text), code, nullptr});
    }
    afterTerm = code == kTerm;
    afterOperator = !afterTerm;
  }
  postfix_.insert(postfix_.end(), std::make_move_iterator(pending.rbegin()),
                  std::make_move_iterator(pending.rend()));
}

void TSearch::evaluateterms(bool synonymsallowed) {
  for (TQueryItem& item : postfix_) {
    if (item.code != kTerm) continue;
    terms_.push_back(termhits(item.text, synonymsallowed));
    item.hits = terms_.back().get();
  }
}

// A term expanded by the synonym file is the query of its variants, evaluated without further expansion of
// whole terms; its length is the term's own.
std::unique_ptr<TPhraseHits> TSearch::termhits(std::u16string_view text, bool synonymsallowed) const {
  const std::u16string term = folddiacritics(text);
  auto hits = std::make_unique<TPhraseHits>();
  const bool expand = synonymsallowed && settings_.synonyms && !hasWildcard(term) && characterCount(term) > 1;
  const std::u16string variants = expand ? book_->synonym(term) : term;
  if (variants == term) {
    hits->search(*book_, term, gap_, settings_);
    return hits;
  }
  TSearch nested;
  nested.setwildcardgap(gap_);
  nested.setdistance(window_);
  nested.setsettings(settings_);
  nested.execute(*book_, variants, false);
  hits->appendlist(nested);
  hits->rewind();
  hits->tokencount = TPhraseHits::counttokens(term);
  return hits;
}

void TSearch::evalpostfix() {
  std::vector<Operand> stack;
  const auto apply = [&](std::int32_t code) {
    Operand b = std::move(stack.back());
    stack.pop_back();
    Operand a = std::move(stack.back());
    stack.pop_back();
    std::unique_ptr<TPhraseHits> made = combine(*a.hits, *b.hits, code);
    TPhraseHits* hits = made.get();
    stack.push_back({hits, std::move(made)});
  };
  for (const TQueryItem& item : postfix_) {
    if (item.code == kTerm && item.hits) stack.push_back({item.hits, nullptr});
    if (isOperator(item.code) && stack.size() >= 2) apply(item.code);
  }
  while (stack.size() > 1) apply(kNear);
  // The result takes over the bytes of the last operator's list (a term's hits stay with the term and are
  // viewed), instead of decoding and encoding them once more.
  static_cast<TPackedList&>(*this) = TPackedList();
  if (!stack.empty() && stack.back().owned)
    static_cast<TPackedList&>(*this) = std::move(static_cast<TPackedList&>(*stack.back().owned));
  else if (!stack.empty())
    makeview(*stack.back().hits);
  rewind();
}

std::unique_ptr<TPhraseHits> TSearch::combine(TPhraseHits& a, TPhraseHits& b, std::int32_t code) const {
  auto result = std::make_unique<TPhraseHits>();
  result->combined = true;
  result->tokencount =
      std::int32_t(std::min<std::int64_t>(std::int64_t(a.tokencount) + b.tokencount, INT32_MAX));
  if (code == kUnion && streamUnion(a, b, *result)) return result;
  const std::vector<std::int32_t> av = distinctValues(a);
  const std::vector<std::int32_t> bv = distinctValues(b);
  std::vector<std::int32_t> hits;
  // A union needs no pairs; the other operators need the pairs of a before b, and "+" and "-" those of b
  // before a too.
  switch (code) {
    case kUnion:
      hits = mergedFromOne(av, bv);
      break;
    case kNear: {
      const Pairing ab = pairsWithin(av, a.tokencount, bv, window());
      const Pairing ba = pairsWithin(bv, b.tokencount, av, window());
      hits = merged(merged(ab.first, ba.second), merged(ab.second, ba.first));
      break;
    }
    case kExclude: {
      const Pairing ab = pairsWithin(av, a.tokencount, bv, window());
      const Pairing ba = pairsWithin(bv, b.tokencount, av, window());
      hits = without(av, merged(ab.first, ba.second));
      break;
    }
    case kFollowedBy: {
      const Pairing ab = pairsWithin(av, a.tokencount, bv, window());
      hits = merged(ab.first, ab.second);
      break;
    }
    case kNotFollowedBy:
      hits = without(av, pairsWithin(av, a.tokencount, bv, window()).first);
      break;
  }
  result->assignvalues(hits);  // ascending and distinct by construction
  return result;
}

}  // namespace sorvane
