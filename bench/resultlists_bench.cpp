// The table of hits per range under a search panel, on the 全宋詩 benchmark book (bench/books.sh): the hits
// of a common character distributed over the book's authors ("$作者", one range per run of poems by one
// author) or poems ("$首"), ordered by range or by count, and the table's model refreshed with the cells of
// its first page worked out, as the grid shows them after a search. The search itself runs once, before
// timing. Run with --benchmark_repetitions to get medians (the benchmarks ask for 9).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>
#include <string>

#include "app/search/resultmodels.h"
#include "bench/benchbooks.h"
#include "engine/search.h"
#include "engine/vdb.h"
#include "render/textformatter.h"

namespace sorvane {
namespace {

constexpr int kRepetitions = 9;
// The rows a grid shows on its first page.
constexpr int kPageRows = 40;
// One of the most frequent characters of the poems.
constexpr std::u16string_view kCommon = u"人";

struct SongBook {
  std::unique_ptr<TSorvaneDB> book;
  std::unique_ptr<TTextFormatter> formatter;

  explicit SongBook(const std::filesystem::path& path)
      : book(TSorvaneDB::Create(path)), formatter(std::make_unique<TTextFormatter>(*book)) {}

  TTreeScheme* scheme(std::u16string_view caption) const {
    for (std::int32_t i = 0; i < formatter->treeschemecount(); ++i)
      if (formatter->treescheme(i)->caption == caption) return formatter->treescheme(i);
    return nullptr;
  }
};

SongBook* songBook() {
  static const std::filesystem::path path = bench::benchbook("quansongshi");
  if (path.empty()) return nullptr;
  static SongBook book(path);
  return &book;
}

void BM_ScopeTable(benchmark::State& state, std::u16string_view caption, std::int32_t mode) {
  SongBook* song = songBook();
  TTreeScheme* scheme = song ? song->scheme(caption) : nullptr;
  if (!scheme) {
    state.SkipWithError("no quansongshi.vdb with that scheme: run bench/books.sh or set SORVANE_BENCH_BOOKS");
    return;
  }
  scheme->mode = mode;
  scheme->search.execute(*song->book, kCommon);
  TScopeTableModel model(*song->book, *scheme);
  std::size_t characters = 0;
  for (auto _ : state) {
    scheme->countbyrange();
    model.refresh();
    for (int row = 0; row < std::min(kPageRows, model.rowCount()); ++row)
      for (int column = 0; column < model.columnCount(); ++column)
        characters += model.cellText(row, column).size();
    benchmark::DoNotOptimize(characters);
  }
  state.counters["ranges"] = double(scheme->rangeids.getcount());
  state.counters["rows"] = double(model.rowCount());
  state.counters["hits"] = double(scheme->total);
}

BENCHMARK_CAPTURE(BM_ScopeTable, authors_by_range, u"作者", TSearchScheme::kRangeOrder)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_ScopeTable, authors_by_count, u"作者", TSearchScheme::kByCount)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_ScopeTable, poems_by_range, u"詩題", TSearchScheme::kRangeOrder)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_ScopeTable, poems_by_count, u"詩題", TSearchScheme::kByCount)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);

}  // namespace
}  // namespace sorvane

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
