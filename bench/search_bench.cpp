// Query latency on a generated book of about three million tokens: phrases of 2, 4 and 8 characters, a
// wildcard, a proximity query and a union. Each iteration runs one query of a fixed sample taken from the
// book's own text, so every query has hits; the counters give the median and the 95th percentile.
// Then the hits of such queries counted per range over ranges of one line or of twenty lines each.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "engine/search.h"
#include "engine/searchscheme.h"
#include "engine/tokenize.h"
#include "engine/vdb.h"
#include "tests/support/tempfolder.h"
#include "tests/support/tokenwriter.h"

namespace sorvane {
namespace {

constexpr int kLines = 50000;
constexpr int kLineLength = 60;
constexpr int kSamples = 200;

// Chinese-like text: characters drawn with Zipf frequencies from a set of 4,000, clauses ended by
// full-width punctuation, now and then a paragraph tag or a Latin word.
std::vector<std::u16string> bookLines() {
  std::mt19937 rng(3);
  std::vector<double> weights;
  for (int r = 0; r < 4000; ++r) weights.push_back(1.0 / (r + 1));
  std::discrete_distribution<int> character(weights.begin(), weights.end());
  std::vector<std::u16string> lines;
  for (int i = 0; i < kLines; ++i) {
    std::u16string line = i % 20 == 0 ? u"<p>" : u"";
    for (int k = 0; k < kLineLength; ++k) {
      if (k % 9 == 8)
        line += k % 27 == 26 ? u'。' : u'，';
      else if (k + 1 < kLineLength && rng() % 200 == 0)
        line += u" Dharma ";
      else
        line += char16_t(0x4E00 + character(rng));
    }
    lines.push_back(line);
  }
  return lines;
}

struct SearchBook {
  test::TempFolder dir;
  std::vector<std::u16string> lines = bookLines();
  std::unique_ptr<TSorvaneDB> book;
  std::int64_t tokens = 0;
  std::vector<std::uint32_t> lineStarts;  // voff of each line

  SearchBook() {
    const bookwriter::TextLayout layout =
        bookwriter::writeSearchBook(dir / "bench.vdb", lines, {}, false, /*compressed=*/false);
    tokens = std::int64_t(layout.tokens.size());
    lineStarts.assign(layout.lineVirtual.begin(), layout.lineVirtual.begin() + std::ptrdiff_t(lines.size()));
    book = TSorvaneDB::Create(dir / "bench.vdb");
  }

  // A run of `length` Chinese characters that stands somewhere in the book.
  std::u16string phrase(std::mt19937& rng, std::size_t length) const {
    while (true) {
      const std::u16string& line = lines[rng() % lines.size()];
      const std::size_t at = rng() % line.size();
      if (at + length > line.size()) continue;
      const std::u16string text = line.substr(at, length);
      if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x4E00 && c < 0x9FA5; }))
        return text;
    }
  }
};

const SearchBook& searchBook() {
  static const SearchBook book;
  return book;
}

enum class Kind { kPhrase2, kPhrase4, kPhrase8, kWildcard, kProximity, kUnion };

std::vector<std::u16string> queries(Kind kind) {
  const SearchBook& b = searchBook();
  std::mt19937 rng(std::uint32_t(kind) + 10);
  std::vector<std::u16string> out;
  for (int i = 0; i < kSamples; ++i) {
    switch (kind) {
      case Kind::kPhrase2:
        out.push_back(b.phrase(rng, 2));
        break;
      case Kind::kPhrase4:
        out.push_back(b.phrase(rng, 4));
        break;
      case Kind::kPhrase8:
        out.push_back(b.phrase(rng, 8));
        break;
      case Kind::kWildcard: {
        std::u16string text = b.phrase(rng, 4);
        out.push_back(text.substr(0, 2) + u"*" + text.substr(3));
        break;
      }
      case Kind::kProximity:
        out.push_back(b.phrase(rng, 2) + u" " + b.phrase(rng, 2));
        break;
      case Kind::kUnion:
        out.push_back(b.phrase(rng, 2) + u"," + b.phrase(rng, 2));
        break;
    }
  }
  return out;
}

void BM_Query(benchmark::State& state, Kind kind) {
  const SearchBook& b = searchBook();
  const std::vector<std::u16string> sample = queries(kind);
  TSearch search;
  search.setdistance(20);
  search.setwildcardgap(20);
  std::vector<double> micros;
  std::int64_t hits = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    search.execute(*b.book, sample[next++ % sample.size()], false);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    state.SetIterationTime(elapsed.count());
    micros.push_back(elapsed.count() * 1e6);
    hits += search.count();
  }
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
  state.counters["hits"] = double(hits) / double(micros.size());
  state.counters["book_tokens"] = double(b.tokens);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_Query, Phrase2, Kind::kPhrase2)->UseManualTime()->Iterations(2000);
BENCHMARK_CAPTURE(BM_Query, Phrase4, Kind::kPhrase4)->UseManualTime()->Iterations(2000);
BENCHMARK_CAPTURE(BM_Query, Phrase8, Kind::kPhrase8)->UseManualTime()->Iterations(2000);
BENCHMARK_CAPTURE(BM_Query, Wildcard, Kind::kWildcard)->UseManualTime()->Iterations(2000);
BENCHMARK_CAPTURE(BM_Query, Proximity, Kind::kProximity)->UseManualTime()->Iterations(2000);
BENCHMARK_CAPTURE(BM_Query, Union, Kind::kUnion)->UseManualTime()->Iterations(2000);

// countbyrange with a range every `every` lines (50,000 ranges for every line), over the hits of a sample
// of phrases of `length` characters; items are hits distributed.
void BM_CountByRange(benchmark::State& state) {
  const SearchBook& b = searchBook();
  const auto every = std::size_t(state.range(0));
  const auto length = std::size_t(state.range(1));
  std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
  for (std::size_t line = 0; line < b.lineStarts.size(); line += every)
    ranges.emplace_back(std::int32_t(line), std::int32_t(b.lineStarts[line]));
  std::mt19937 rng(7);
  std::vector<std::unique_ptr<TSearchScheme>> schemes;
  for (int i = 0; i < 20; ++i) {
    auto scheme = std::make_unique<TSearchScheme>();
    scheme->setranges(ranges);
    scheme->mode = TSearchScheme::kByCount;
    scheme->search.execute(*b.book, b.phrase(rng, length), false);
    schemes.push_back(std::move(scheme));
  }
  std::int64_t hits = 0, counted = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    TSearchScheme& scheme = *schemes[next++ % schemes.size()];
    scheme.countbyrange();
    hits += scheme.search.count();
    counted += scheme.results.getcount();
  }
  state.SetItemsProcessed(hits);
  state.counters["ranges"] = double(ranges.size());
  state.counters["hits"] = double(hits) / double(state.iterations());
  state.counters["ranges_with_hits"] = double(counted) / double(state.iterations());
}

BENCHMARK(BM_CountByRange)
    ->ArgNames({"every", "length"})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({20, 1})
    ->Args({20, 2});

}  // namespace
}  // namespace sorvane
