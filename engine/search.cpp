#include "engine/search.h"

#include <algorithm>
#include <chrono>
#include <climits>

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
// plus length), and the hits of `second` that so follow a hit of `first`. Both inputs ascend.
struct Pairing {
  std::vector<std::int32_t> first, second;
};
Pairing pairsWithin(const std::vector<std::int32_t>& first, std::int64_t length,
                    const std::vector<std::int32_t>& second, std::int64_t window) {
  const auto below = [](std::int32_t v, std::int64_t x) { return v < x; };
  const auto above = [](std::int64_t x, std::int32_t v) { return x < v; };
  Pairing pairing;
  for (std::int32_t x : first) {
    const std::int64_t lo = x + length;
    const auto it = std::lower_bound(second.begin(), second.end(), lo, below);
    if (it != second.end() && *it <= lo + window) pairing.first.push_back(x);
  }
  for (std::int32_t y : second) {
    const std::int64_t hi = y - length;
    const auto it = std::upper_bound(first.begin(), first.end(), hi, above);
    if (it != first.begin() && *(it - 1) >= hi - window) pairing.second.push_back(y);
  }
  return pairing;
}

std::vector<std::int32_t> joined(std::initializer_list<const std::vector<std::int32_t>*> parts) {
  std::vector<std::int32_t> all;
  for (const std::vector<std::int32_t>* part : parts) all.insert(all.end(), part->begin(), part->end());
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

// The values of `from` that are not in `drop`; both ascend.
std::vector<std::int32_t> without(const std::vector<std::int32_t>& from,
                                  const std::vector<std::int32_t>& drop) {
  std::vector<std::int32_t> rest;
  std::set_difference(from.begin(), from.end(), drop.begin(), drop.end(), std::back_inserter(rest));
  return rest;
}

std::vector<std::int32_t> distinctValues(TPackedList& list) {
  std::vector<std::int32_t> values = hitvalues(list);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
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
  const bool expand =
      synonymsallowed && SearchSettings.synonyms && !hasWildcard(term) && characterCount(term) > 1;
  const std::u16string variants = expand ? book_->synonym(term) : term;
  if (variants == term) {
    hits->search(*book_, term, gap_);
    return hits;
  }
  TSearch nested;
  nested.setwildcardgap(gap_);
  nested.setdistance(window_);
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
  static_cast<TPackedList&>(*this) = TPackedList();
  if (!stack.empty()) appendlist(*stack.back().hits);
  rewind();
}

std::unique_ptr<TPhraseHits> TSearch::combine(TPhraseHits& a, TPhraseHits& b, std::int32_t code) const {
  const std::vector<std::int32_t> av = distinctValues(a);
  const std::vector<std::int32_t> bv = distinctValues(b);
  const Pairing ab = pairsWithin(av, a.tokencount, bv, window());
  std::vector<std::int32_t> hits;
  switch (code) {
    case kUnion:
      hits = joined({&av, &bv});
      hits.erase(hits.begin(), std::lower_bound(hits.begin(), hits.end(), 1));
      break;
    case kNear: {
      const Pairing ba = pairsWithin(bv, b.tokencount, av, window());
      hits = joined({&ab.first, &ab.second, &ba.first, &ba.second});
      break;
    }
    case kExclude: {
      const Pairing ba = pairsWithin(bv, b.tokencount, av, window());
      hits = without(av, joined({&ab.first, &ba.second}));
      break;
    }
    case kFollowedBy:
      hits = joined({&ab.first, &ab.second});
      break;
    case kNotFollowedBy:
      hits = without(av, ab.first);
      break;
  }
  auto result = std::make_unique<TPhraseHits>();
  result->assignhits(std::move(hits));
  result->combined = true;
  result->tokencount =
      std::int32_t(std::min<std::int64_t>(std::int64_t(a.tokencount) + b.tokencount, INT32_MAX));
  return result;
}

}  // namespace sorvane
