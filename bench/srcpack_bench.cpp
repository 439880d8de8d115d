// Reading a book's text: cold and warm line reads, a whole book against plain bzip2 decompression of the same
// blocks (the floor), and script conversion.

#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "engine/codeconv.h"
#include "engine/vdb.h"
#include "tests/support/textwriter.h"

namespace sorvane {
namespace {

constexpr std::uint32_t kBlockSize = 64 * 1024;

std::vector<std::u16string> bookLines(std::size_t count) {
  static const std::u16string hanzi =
      u"天地玄黃宇宙洪荒日月盈昃辰宿列張寒來暑往秋收冬藏閏餘成歲律呂調陽雲騰致雨露結為霜金生麗水玉出崑岡國體"
      u"後發";
  std::mt19937 rng(7);
  std::vector<std::u16string> lines;
  for (std::size_t i = 0; i < count; ++i) {
    std::u16string line =
        (i % 50 == 0) ? u"<PN id=" + std::u16string(1, char16_t(u'0' + i % 10)) + u">" : u"";
    for (int k = 0; k < 60; ++k) line += hanzi[rng() % hanzi.size()];
    line += u"。";
    lines.push_back(line);
  }
  return lines;
}

// One book written once per process, removed at exit.
struct BenchBook {
  BenchBook() {
    path = std::filesystem::temp_directory_path() / ("sorvane-bench-" + std::to_string(::getpid()) + ".vdb");
    layout = bookwriter::layoutText(bookLines(40000), kBlockSize);
    bookwriter::BookWriter w;
    addText(w, layout, true);
    w.writeTo(path);
  }
  ~BenchBook() { std::filesystem::remove(path); }
  std::filesystem::path path;
  bookwriter::TextLayout layout;
};

BenchBook& book() {
  static BenchBook b;
  return b;
}

void BM_GetLineCold(benchmark::State& state) {
  std::mt19937 rng(1);
  const auto lines = std::int32_t(book().layout.lineOffsets.size());
  for (auto _ : state) {
    state.PauseTiming();
    auto db = TSorvaneDB::Create(book().path);  // a fresh cache: the line's block is decompressed
    state.ResumeTiming();
    benchmark::DoNotOptimize(db->text().getline(std::int32_t(rng() % std::uint32_t(lines)), 0));
  }
}
BENCHMARK(BM_GetLineCold);

void BM_GetLineWarm(benchmark::State& state) {
  auto db = TSorvaneDB::Create(book().path);
  std::mt19937 rng(1);
  // Lines of a few neighbouring blocks, all in the cache after the first round.
  for (auto _ : state) benchmark::DoNotOptimize(db->text().getline(std::int32_t(rng() % 2000), 0));
}
BENCHMARK(BM_GetLineWarm);

void BM_ReadWholeBook(benchmark::State& state) {
  std::int64_t bytes = 0;
  for (auto _ : state) {
    auto db = TSorvaneDB::Create(book().path);
    const auto lines = std::int32_t(db->linecount());
    for (std::int32_t i = 0; i < lines; ++i) bytes += std::int64_t(db->text().getline(i, 0).size() * 2);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadWholeBook)->Unit(benchmark::kMillisecond);

// The floor: bzip2 alone, over the same compressed blocks.
void BM_Bzip2Floor(benchmark::State& state) {
  auto db = TSorvaneDB::Create(book().path);
  const Bytes sourceImage = db->rootdirectory().getitembyname(u"source");
  const TROMBlocks source(sourceImage);
  std::vector<char> out(kBlockSize);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (std::int32_t b = 0; b < source.count(); ++b) {
      const Bytes item = source.getitem(b);
      std::vector<char> in(item.begin(), item.end());
      unsigned size = kBlockSize;
      BZ2_bzBuffToBuffDecompress(out.data(), &size, in.data(), unsigned(in.size()), 0, 0);
      bytes += size;
    }
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Bzip2Floor)->Unit(benchmark::kMillisecond);

void BM_Convert1MiB(benchmark::State& state) {
  const std::u16string text = book().layout.text.substr(0, 512 * 1024);
  for (auto _ : state) benchmark::DoNotOptimize(codeconv::convert(text, codeconv::kToSimplified));
  state.SetBytesProcessed(state.iterations() * std::int64_t(text.size() * 2));
}
BENCHMARK(BM_Convert1MiB);

}  // namespace
}  // namespace sorvane
