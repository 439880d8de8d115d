/*
 * Builds reproducible benchmark queries from a book's plain text. Frequencies counts every Han
 * character and ranks it by count. Sampler then visits each position of each line in order,
 * offering phrases of 2, 3, 4 and 8 characters and compound queries built from pairs of
 * 2-character words. Each query class keeps a fixed-size reservoir, filled by one seeded
 * generator, so the same lines and perKind always give the same queries. The path helpers take an
 * environment variable when it is set and not empty, else a folder relative to the current one.
 */
#include "bench/benchbooks.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>

#include "engine/basetype.h"
#include "engine/codeconv.h"
#include "engine/vdb.h"

namespace sorvane::bench {
namespace {

constexpr std::uint32_t kCommonRanks = 150;
constexpr std::uint32_t kMediumFirst = 500, kMediumEnd = 2500;
constexpr std::int64_t kRareMost = 20;
// The words of compound queries: frequent enough to meet each other, rare enough to be words.
constexpr std::uint32_t kWordFirst = 100, kWordEnd = 3000;
// A fixed seed makes every Sampler draw the same sequence, so repeated runs pose identical
// queries.
constexpr std::uint32_t kSeed = 20240601;

bool isHan(char16_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

// Punctuation that may stand inside a phrase; "？" is left out, it is a wildcard.
bool isInnerPunctuation(char16_t c) {
  return c == u'，' || c == u'。' || c == u'、' || c == u'；' || c == u'：' || c == u'！';
}

// True when some proper prefix equals the suffix of the same length: "ABA" matches at n=1, "AB"
// does not, and a single character never does.
bool hasBorder(std::u16string_view text) {
  for (std::size_t n = 1; n < text.size(); ++n)
    if (text.substr(0, n) == text.substr(text.size() - n)) return true;
  return false;
}

// Takes a copy so that it can sort it; true when no code unit repeats, so "ABCD" passes and "ABCA"
// fails.
bool distinctUnits(std::u16string text) {
  std::sort(text.begin(), text.end());
  return std::adjacent_find(text.begin(), text.end()) == text.end();
}

// Counts and frequency ranks (0 = most frequent) of the Han characters of the text.
struct Frequencies {
  // Both tables are indexed by UTF-16 code unit; a character never seen keeps count 0 and rank
  // UINT32_MAX.
  std::vector<std::int64_t> count = std::vector<std::int64_t>(0x10000);
  std::vector<std::uint32_t> rank = std::vector<std::uint32_t>(0x10000, UINT32_MAX);

  explicit Frequencies(const std::vector<std::u16string>& lines) {
    for (const std::u16string& line : lines)
      for (char16_t c : line)
        if (isHan(c)) ++count[c];
    std::vector<char16_t> order;
    for (std::uint32_t c = 0; c < 0x10000; ++c)
      if (count[c] > 0) order.push_back(char16_t(c));
    // The stable sort keeps equal counts in ascending code order, so ties always rank the same
    // way.
    std::stable_sort(order.begin(), order.end(), [&](char16_t a, char16_t b) { return count[a] > count[b]; });
    for (std::uint32_t r = 0; r < order.size(); ++r) rank[order[r]] = r;
  }
};

enum class Band { kNone, kRare, kMedium, kCommon };

class Sampler {
 public:
  Sampler(const std::vector<std::u16string>& lines, std::size_t perKind)
      : lines_(lines), freq_(lines), perKind_(perKind) {}

  std::vector<TBenchQuery> draw() {
    for (const std::u16string& line : lines_)
      for (std::size_t i = 0; i < line.size(); ++i) offerAt(line, i);
    std::vector<TBenchQuery> out;
    for (const std::string& kind : benchkinds())
      for (const std::u16string& text : reservoirs_[kind].items) out.push_back({kind, text});
    return out;
  }

 private:
  struct Reservoir {
    std::vector<std::u16string> items;
    std::size_t seen = 0;
  };

  // The band of a run of characters by its rarest one; kNone when it holds anything else than Han
  // characters (and, with `punctuation`, punctuation inside).
  Band band(std::u16string_view text, bool punctuation) const {
    // Requiring Han at both ends means punctuation can only stand inside the run.
    if (text.empty() || !isHan(text.front()) || !isHan(text.back())) return Band::kNone;
    std::uint32_t rarest = 0;
    for (char16_t c : text) {
      if (isHan(c))
        rarest = std::max(rarest, freq_.rank[c]);
      else if (!punctuation || !isInnerPunctuation(c))
        return Band::kNone;
    }
    // The rare test comes first, so a run whose rarest character occurs at most kRareMost times is
    // rare even if its rank is below kCommonRanks.
    for (char16_t c : text)
      if (isHan(c) && freq_.rank[c] == rarest && freq_.count[c] <= kRareMost) return Band::kRare;
    if (rarest < kCommonRanks) return Band::kCommon;
    if (rarest >= kMediumFirst && rarest < kMediumEnd) return Band::kMedium;
    // Ranks 150..499 and from 2500 up fall between the bands and are not sampled.
    return Band::kNone;
  }

  // A 2-character word of the compound queries at i; empty when there is none.
  std::u16string_view wordAt(std::u16string_view line, std::size_t i) const {
    if (i + 2 > line.size() || !isHan(line[i]) || !isHan(line[i + 1]) || line[i] == line[i + 1]) return {};
    const std::uint32_t rarest = std::max(freq_.rank[line[i]], freq_.rank[line[i + 1]]);
    return rarest >= kWordFirst && rarest < kWordEnd ? line.substr(i, 2) : std::u16string_view();
  }

  void offerAt(std::u16string_view line, std::size_t i) {
    static const char* const kBands[] = {"", "rare", "medium", "common"};
    // Lengths rise, so once one runs past the line's end every longer one would too.
    for (std::size_t length : {2, 3, 4, 8}) {
      if (i + length > line.size()) break;
      const std::u16string_view text = line.substr(i, length);
      const Band b = band(text, length == 8);
      if (b != Band::kNone && !hasBorder(text))
        offer("phrase" + std::to_string(length) + "-" + kBands[int(b)], std::u16string(text));
    }
    const std::u16string_view first = wordAt(line, i);
    if (first.empty()) return;
    const auto compound = [&](const char* kind, std::size_t at, std::u16string_view op) {
      const std::u16string_view second = wordAt(line, at);
      if (second.empty() || !distinctUnits(std::u16string(first) + std::u16string(second))) return;
      offer(kind, std::u16string(first) + std::u16string(op) + std::u16string(second));
    };
    // Example at i=0: the first word is 0..1, one non-space character sits at 2, and the second
    // word is 3..4.
    if (i + 5 <= line.size() && !isSpace(line[i + 2])) compound("one", i + 3, u"?");
    // The gap before the second word is 1 + i%6 characters, so it varies from 1 to 6 with the
    // position.
    compound("star", i + 3 + i % 6, u"*");
    // wordAt rejects positions past the line's end, so a gap that runs off the line offers
    // nothing.
    compound("near", i + 2 + i % 9, u" ");
    compound("except", i + 2 + (i + 4) % 9, u"-");
    // lastWord_ is not cleared between lines, so a union can pair words from neighbouring lines;
    // overlapping words such as "AB","BC" are rejected by distinctUnits.
    if (!lastWord_.empty() && distinctUnits(lastWord_ + std::u16string(first)))
      offer("union", lastWord_ + u"," + std::u16string(first));
    lastWord_ = std::u16string(first);
  }

  // Control characters, ASCII space and the ideographic space U+3000.
  static bool isSpace(char16_t c) { return c <= 32 || c == 0x3000; }

  void offer(const std::string& kind, std::u16string text) {
    Reservoir& r = reservoirs_[kind];
    ++r.seen;
    std::size_t slot = r.items.size();
    // Reservoir sampling: the first perKind offers fill the reservoir. After that, the 40th offer
    // with perKind=20 draws rng()%40 and is kept only when the result is below 20, a one-in-two
    // chance.
    if (slot >= perKind_) {
      slot = std::size_t(rng_() % r.seen);
      if (slot >= perKind_) return;
    }
    // A duplicate is still counted in seen but is never stored twice.
    if (std::find(r.items.begin(), r.items.end(), text) != r.items.end()) return;
    if (slot == r.items.size())
      r.items.push_back(std::move(text));
    else
      r.items[slot] = std::move(text);
  }

  // Only a reference is held, so the lines must outlive the Sampler, as they do within
  // benchqueries.
  const std::vector<std::u16string>& lines_;
  Frequencies freq_;
  std::size_t perKind_;
  std::mt19937 rng_{kSeed};
  std::map<std::string, Reservoir> reservoirs_;
  std::u16string lastWord_;
};

std::filesystem::path envPath(const char* name, const std::filesystem::path& otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? std::filesystem::path(value) : otherwise;
}

}  // namespace

std::filesystem::path benchfolder() {
  return envPath("SORVANE_BENCH_BOOKS", "build-bench/benchbooks");
}

std::filesystem::path benchbook(std::string_view name) {
  std::filesystem::path path = benchfolder() / (std::string(name) + ".vdb");
  std::error_code ec;
  // A missing file, or an error while checking, gives the empty path that callers take to mean the
  // book is absent.
  return std::filesystem::exists(path, ec) ? path : std::filesystem::path();
}

std::filesystem::path libraryfolder() {
  return envPath("SORVANE_LIBRARY", "build/library");
}

std::vector<std::u16string> plainlines(TSorvaneDB& book) {
  std::vector<std::u16string> lines;
  lines.reserve(book.linecount());
  for (std::uint32_t i = 0; i < book.linecount(); ++i)
    lines.push_back(StripTags(book.text().getline(std::int32_t(i), codeconv::kKeepScript)));
  return lines;
}

const std::vector<std::string>& benchkinds() {
  static const std::vector<std::string> kinds = {
      "phrase2-rare", "phrase2-medium", "phrase2-common", "phrase3-rare", "phrase3-medium", "phrase3-common",
      "phrase4-rare", "phrase4-medium", "phrase4-common", "phrase8-rare", "phrase8-medium", "phrase8-common",
      "one",          "star",           "near",           "union",        "except"};
  return kinds;
}

std::vector<TBenchQuery> benchqueries(const std::vector<std::u16string>& lines, std::size_t perKind) {
  // A fresh Sampler per call restarts the generator at kSeed.
  return Sampler(lines, perKind).draw();
}

std::vector<TBenchQuery> benchqueries(TSorvaneDB& book, std::size_t perKind) {
  return benchqueries(plainlines(book), perKind);
}

}  // namespace sorvane::bench
