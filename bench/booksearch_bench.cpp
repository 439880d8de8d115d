// Query latency on the benchmark book 全宋詩 (bench/books.sh), per query class of bench/benchbooks.h: each
// iteration runs the next sample query of the class; the counters give the median and the 95th percentile.
// Also the same queries over every book of the sample library ($SORVANE_LIBRARY, else the benchmark books).
// The benchmarks are skipped when the books have not been made.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "bench/benchbooks.h"
#include "engine/search.h"
#include "engine/vdb.h"

namespace sorvane {
namespace {

constexpr std::size_t kPerKind = 20;

struct SongBook {
  std::unique_ptr<TSorvaneDB> book;
  std::map<std::string, std::vector<std::u16string>> queries;

  explicit SongBook(const std::filesystem::path& path) : book(TSorvaneDB::Create(path)) {
    for (const bench::TBenchQuery& q : bench::benchqueries(*book, kPerKind))
      queries[q.kind].push_back(q.text);
  }
};

SongBook& songBook(const std::filesystem::path& path) {
  static SongBook book(path);
  return book;
}

void reportLatency(benchmark::State& state, std::vector<double>& micros, std::int64_t hits) {
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
  state.counters["hits"] = double(hits) / double(micros.size());
}

void BM_BookQuery(benchmark::State& state, const std::filesystem::path& path, const std::string& kind) {
  SongBook& b = songBook(path);
  const std::vector<std::u16string>& sample = b.queries[kind];
  if (sample.empty()) {
    state.SkipWithError("no query of this class in the book");
    return;
  }
  TSearch search;
  std::vector<double> micros;
  std::int64_t hits = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    search.execute(*b.book, sample[next++ % sample.size()]);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    state.SetIterationTime(elapsed.count());
    micros.push_back(elapsed.count() * 1e6);
    hits += search.count();
  }
  reportLatency(state, micros, hits);
}

// Words of every kind of classical text, searched in every book of the library in turn.
void BM_LibraryQuery(benchmark::State& state) {
  std::vector<std::unique_ptr<TSorvaneDB>> books;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(bench::libraryfolder(), ec), end; !ec && it != end;
       it.increment(ec))
    if (it->path().extension() == ".vdb") books.push_back(TSorvaneDB::Create(it->path()));
  if (books.empty()) {
    state.SkipWithError("no books in the library folder");
    return;
  }
  const std::vector<std::u16string> sample = {u"明月", u"春風", u"天下", u"君子", u"不知", u"故人"};
  TSearch search;
  std::vector<double> micros;
  std::int64_t hits = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    const std::u16string& query = sample[next++ % sample.size()];
    const auto started = std::chrono::steady_clock::now();
    for (const auto& book : books) {
      search.execute(*book, query);
      hits += search.count();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    state.SetIterationTime(elapsed.count());
    micros.push_back(elapsed.count() * 1e6);
  }
  reportLatency(state, micros, hits);
  state.counters["books"] = double(books.size());
}
BENCHMARK(BM_LibraryQuery)->UseManualTime()->Iterations(60);

const bool registered = [] {
  const std::filesystem::path path = bench::benchbook("quansongshi");
  if (path.empty()) return false;
  for (const std::string& kind : bench::benchkinds())
    benchmark::RegisterBenchmark(("BM_BookQuery/" + kind).c_str(), BM_BookQuery, path, kind)
        ->UseManualTime()
        ->Iterations(200);
  return true;
}();

}  // namespace
}  // namespace sorvane
