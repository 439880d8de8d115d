// Packed lists and block tables: the cursor operations every search and every position look-up runs.

#include <benchmark/benchmark.h>

#include <random>

#include "engine/lists.h"
#include "engine/romblock.h"
#include "tests/support/bookwriter.h"

namespace sorvane {
namespace {

// Gaps of 1 to 300 keep the values strictly increasing, and the fixed seed makes every run build
// the same list.
std::vector<std::uint32_t> postings(std::size_t n) {
  std::mt19937 rng(1);
  std::vector<std::uint32_t> v;
  std::uint32_t x = 0;
  for (std::size_t i = 0; i < n; ++i) v.push_back(x += 1 + rng() % 300);
  return v;
}

void BM_DecodeWholeList(benchmark::State& state) {
  const auto image = bookwriter::packedListImage(postings(std::size_t(state.range(0))));
  TPackedList list = TPackedList::createonrom(image);
  for (auto _ : state) {
    list.rewind();
    std::int64_t sum = 0;
    // A value is added only while eof() is still false after the next() that returned it.
    for (std::int32_t v = list.next(); !list.eof(); v = list.next()) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // The byte rate counts the list's packed data size, not the decoded values.
  state.SetBytesProcessed(state.iterations() * std::int64_t(list.datasize()));
}
BENCHMARK(BM_DecodeWholeList)->Arg(1000)->Arg(1000000);

void BM_SeekAfterRandom(benchmark::State& state) {
  const auto values = postings(std::size_t(state.range(0)));
  const auto image = bookwriter::packedListImage(values);
  TPackedList list = TPackedList::createonrom(image);
  std::mt19937 rng(2);
  // Targets fall anywhere from 0 to just below the last value, so a seek never goes past the end
  // of the list.
  for (auto _ : state) benchmark::DoNotOptimize(list.seekafter(std::int32_t(rng() % values.back())));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SeekAfterRandom)->Arg(1000)->Arg(1000000);

void BM_NameLookUp(benchmark::State& state) {
  std::vector<bookwriter::TableItem> items;
  for (int i = 0; i < state.range(0); ++i) {
    // The character repeats every 20,000 items and the digit every 10, so with 50,000 items each
    // name occurs two or three times.
    const std::u16string name =
        u"name" + std::u16string(1, char16_t(0x4E00 + i % 20000)) + char16_t(u'0' + i % 10);
    items.push_back({{std::uint8_t(i)}, name, 0});
  }
  bookwriter::TableOptions o;
  o.withNames = true;
  const auto image = bookwriter::blockTableImage(items, o);
  TROMBlocks table(image);
  std::mt19937 rng(3);
  // Every looked-up name is taken from the table, so only successful look-ups are timed.
  for (auto _ : state) benchmark::DoNotOptimize(table.indexofname(items[rng() % items.size()].name));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NameLookUp)->Arg(100)->Arg(50000);

}  // namespace
}  // namespace sorvane
