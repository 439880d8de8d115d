// The formatter on a generated book of 20,000 marked-up lines: filling a page of 40 slots, and filling and
// rendering one, without a search, with an active search of a common and of a rare word, and with a few
// hundred markers.
// Each iteration takes the next of 200 page tops spread over the book; run with --benchmark_repetitions to
// get medians (the per-benchmark repetition count below asks for 9).

#include <benchmark/benchmark.h>

#include <random>

#include "engine/notes.h"
#include "engine/search.h"
#include "engine/vdb.h"
#include "render/textformatter.h"
#include "tests/support/bookmaker.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

constexpr int kLines = 20000;
constexpr int kLineLength = 40;
constexpr int kPage = 40;
constexpr int kTops = 200;

// Poems: a heading tag per twenty lines, page marks, clauses of Zipf-distributed characters, an inline
// highlight now and then.
std::vector<std::u16string> bookLines() {
  std::mt19937 rng(7);
  std::vector<double> weights;
  for (int r = 0; r < 3000; ++r) weights.push_back(1.0 / (r + 1));
  std::discrete_distribution<int> character(weights.begin(), weights.end());
  std::vector<std::u16string> lines = {u"<TREE s=\"*\" n=\"目錄\" t=\"首.\"/><MERGEHEAD>$首.t;</MERGEHEAD>"};
  for (int i = 1; i < kLines; ++i) {
    std::u16string line;
    if (i % 20 == 1) line += u"<首 t=\"第" + std::u16string(1, char16_t(0x4E00 + i / 20 % 3000)) + u"首\">";
    if (i % 7 == 0) line += u"<PN id=p" + std::u16string(1, char16_t(u'0' + i % 10)) + u">";
    for (int k = 0; k < kLineLength; ++k) {
      if (k % 10 == 9)
        line += k % 20 == 19 ? u'。' : u'，';
      else if (rng() % 50 == 0)
        line += u"<HL>" + std::u16string(1, char16_t(0x4E00 + character(rng))) + u"</HL>";
      else
        line += char16_t(0x4E00 + character(rng));
    }
    if (i % 20 == 0) line += u"</首>";
    lines.push_back(line);
  }
  lines.push_back(u"");
  return lines;
}

struct FormatterBook {
  test::TempFolder dir;
  std::unique_ptr<TSorvaneDB> book;
  std::vector<std::int32_t> tops;

  FormatterBook() {
    bookwriter::makeBook(bookLines(), {}).writeTo(dir / "bench.vdb");
    book = TSorvaneDB::Create(dir / "bench.vdb");
    std::mt19937 rng(1);
    for (int i = 0; i < kTops; ++i) tops.push_back(std::int32_t(rng() % (kLines - kPage - 1)));
  }
};

FormatterBook& sharedBook() {
  static FormatterBook book;
  return book;
}

void BM_FillPage(benchmark::State& state) {
  FormatterBook& made = sharedBook();
  TTextFormatter formatter(*made.book);
  std::size_t next = 0;
  for (auto _ : state) benchmark::DoNotOptimize(formatter.FillLines(made.tops[next++ % kTops], kPage, false));
  state.SetItemsProcessed(state.iterations() * kPage);
}

enum class Marking { none, commonword, rareword, markers };

void BM_RenderPage(benchmark::State& state, Marking marking) {
  FormatterBook& made = sharedBook();
  TTextFormatter formatter(*made.book);
  TSearch search;
  TNotes markers;
  markers.setsorted(true);
  if (marking == Marking::commonword || marking == Marking::rareword) {
    // The most frequent character, and one of rank 2,000.
    search.execute(*made.book,
                   std::u16string(1, char16_t(0x4E00 + (marking == Marking::commonword ? 0 : 2000))));
    formatter.setactivesearch(&search);
  } else if (marking == Marking::markers) {
    // A reader's markers: a few hundred over the book.
    for (std::int32_t voff = 100; voff < made.book->text().linevoff(kLines - 1); voff += 1997)
      markers.setobject(markers.add(voff), std::make_unique<TNote>(TNote{5, u"", 0x00FFFF, voff}));
    formatter.setnotelists(&markers, nullptr);
  }
  std::size_t next = 0;
  std::int64_t characters = 0;
  for (auto _ : state) {
    formatter.FillLines(made.tops[next++ % kTops], kPage, false);
    for (std::int32_t i = 0; i <= formatter.LastSlot(); ++i) {
      formatter.RenderSlot(i);
      characters += std::int64_t(formatter.slot(i).Text.size());
    }
  }
  state.SetItemsProcessed(state.iterations() * kPage);
  state.counters["hits"] = double(search.count());
  state.counters["chars_per_page"] = double(characters) / double(state.iterations());
}

BENCHMARK(BM_FillPage)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RenderPage, plain, Marking::none)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RenderPage, search_common, Marking::commonword)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RenderPage, search_rare, Marking::rareword)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RenderPage, markers, Marking::markers)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sorvane
