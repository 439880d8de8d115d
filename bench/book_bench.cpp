// The benchmark books (bench/books.sh): full and header-only open, a folder scan of 200 books, cold and warm
// line reads, and a whole-book read against raw bzip2 decompression of the same blocks (the floor). The
// benchmarks of a book that has not been made are skipped.

#include <benchmark/benchmark.h>
#include <bzlib.h>

#include <random>

#include "bench/benchbooks.h"
#include "engine/romblock.h"
#include "engine/vdb.h"
#include "engine/vdbpool.h"
#include "tests/support/tempfolder.h"
#include "tests/support/tokenwriter.h"

namespace sorvane {
namespace {

void BM_OpenFull(benchmark::State& state, const std::filesystem::path& path) {
  for (auto _ : state) benchmark::DoNotOptimize(TSorvaneDB::Create(path));
  state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
}

void BM_OpenHeader(benchmark::State& state, const std::filesystem::path& path) {
  for (auto _ : state) benchmark::DoNotOptimize(TSorvaneDB::CreateHeader(path));
}

void BM_GetLineCold(benchmark::State& state, const std::filesystem::path& path) {
  std::mt19937 rng(1);
  const std::uint32_t lines = TSorvaneDB::Create(path)->linecount();
  for (auto _ : state) {
    state.PauseTiming();
    auto book = TSorvaneDB::Create(path);  // an empty block cache: the line's block is decompressed
    state.ResumeTiming();
    benchmark::DoNotOptimize(book->text().getline(std::int32_t(rng() % lines), 0));
  }
}

void BM_GetLineWarm(benchmark::State& state, const std::filesystem::path& path) {
  auto book = TSorvaneDB::Create(path);
  std::mt19937 rng(1);
  // The lines of the first few blocks, all in the block cache after the first round.
  const std::uint32_t lines = std::min<std::uint32_t>(book->linecount(), 2000);
  for (auto _ : state) benchmark::DoNotOptimize(book->text().getline(std::int32_t(rng() % lines), 0));
}

void BM_ReadWholeBook(benchmark::State& state, const std::filesystem::path& path) {
  std::int64_t bytes = 0;
  for (auto _ : state) {
    auto book = TSorvaneDB::Create(path);
    for (std::uint32_t i = 0; i < book->linecount(); ++i)
      bytes += std::int64_t(book->text().getline(std::int32_t(i), 0).size() * 2);
  }
  state.SetBytesProcessed(bytes);
}

// The floor of a whole-book read: bzip2 alone over the same compressed blocks, into one reused buffer.
void BM_Bzip2Floor(benchmark::State& state, const std::filesystem::path& path) {
  auto book = TSorvaneDB::Create(path);
  const TROMBlocks source(book->rootdirectory().getitembyname(u"source"));
  std::vector<char> out(book->textblocksize());
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (std::int32_t b = 0; b < source.count(); ++b) {
      const Bytes item = source.getitem(b);
      unsigned size = unsigned(out.size());
      BZ2_bzBuffToBuffDecompress(out.data(), &size,
                                 const_cast<char*>(reinterpret_cast<const char*>(item.data())),
                                 unsigned(item.size()), 0, 0);
      bytes += size;
    }
  }
  state.SetBytesProcessed(bytes);
}

// The book list of a folder of 200 books, read from their headers.
void BM_ScanFolder200(benchmark::State& state) {
  test::TempFolder folder;
  for (int i = 0; i < 200; ++i) {
    const std::u16string line = u"書" + std::u16string(1, char16_t(0x4E00 + i));
    bookwriter::writeSearchBook(folder / ("book" + std::to_string(i) + ".vdb"), {line});
  }
  std::vector<TDbinfo> books;
  for (auto _ : state) benchmark::DoNotOptimize(scandatabases(folder.path(), false, books));
  state.counters["books"] = double(books.size());
}
BENCHMARK(BM_ScanFolder200)->Unit(benchmark::kMillisecond);

// Registers the benchmarks of each book that has been made.
const bool registered = [] {
  for (const char* name : {"quantangshi", "quansongshi"}) {
    const std::filesystem::path path = bench::benchbook(name);
    if (path.empty()) continue;
    const std::string suffix = std::string("/") + name;
    benchmark::RegisterBenchmark(("BM_OpenFull" + suffix).c_str(), BM_OpenFull, path)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_OpenHeader" + suffix).c_str(), BM_OpenHeader, path)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_GetLineCold" + suffix).c_str(), BM_GetLineCold, path)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_GetLineWarm" + suffix).c_str(), BM_GetLineWarm, path);
    benchmark::RegisterBenchmark(("BM_ReadWholeBook" + suffix).c_str(), BM_ReadWholeBook, path)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Bzip2Floor" + suffix).c_str(), BM_Bzip2Floor, path)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace sorvane
