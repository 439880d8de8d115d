// The fuzz harnesses replayed in the ordinary test build: every seed, and every input kept in
// tests/data/fuzz-regressions/<harness>/ after a fault it found was fixed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "engine/search.h"
#include "engine/vdb.h"
#include "fuzz/harness.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

const std::filesystem::path kRegressions = std::filesystem::path(SORVANE_TEST_DATA) / "fuzz-regressions";

void replay(const fuzz::HarnessEntry& harness, Bytes input) {
  try {
    harness.run(input);
  } catch (const fuzz::EPropertyFailed& e) {
    ADD_FAILURE() << "property broken: " << e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "escaped the harness: " << e.what();
  }
}

TEST(FuzzHarnesses, EverySeedPasses) {
  ASSERT_FALSE(fuzz::harnesses().empty());
  for (const auto& [name, harness] : fuzz::harnesses()) {
    ASSERT_TRUE(harness.run) << name << " has seeds but no harness";
    ASSERT_TRUE(harness.seeds) << name << " has no seeds";
    for (const fuzz::Seed& seed : harness.seeds()) {
      SCOPED_TRACE(name + "/" + seed.name);
      replay(harness, seed.bytes);
    }
  }
}

TEST(FuzzHarnesses, EveryKeptInputPasses) {
  std::set<std::string> replayed;
  for (const auto& folder : std::filesystem::directory_iterator(kRegressions)) {
    const std::string name = folder.path().filename();
    const auto harness = fuzz::harnesses().find(name);
    ASSERT_NE(harness, fuzz::harnesses().end()) << "inputs kept for a harness that does not exist: " << name;
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
      SCOPED_TRACE(name + "/" + file.path().filename().string());
      replay(harness->second, test::readBytes(file.path()));
      replayed.insert(name);
    }
  }
  EXPECT_FALSE(replayed.empty());
}

// A book file cut short while it is open reads as zeros from the first lost page on: the whole-book seeds
// with their tails zeroed from a few points are handled as any damaged book is.
TEST(FuzzHarnesses, BookSeedsWhoseTailReadsAsZerosPass) {
  const fuzz::HarnessEntry& harness = fuzz::harnesses().at("vdb");
  for (const fuzz::Seed& seed : harness.seeds()) {
    const std::size_t size = seed.bytes.size();
    for (const std::size_t keep :
         {std::size_t(0), std::min<std::size_t>(size, 256), size / 2, size * 7 / 8}) {
      SCOPED_TRACE(seed.name + " zeros from " + std::to_string(keep));
      std::vector<std::uint8_t> bytes = seed.bytes;
      std::fill(bytes.begin() + std::ptrdiff_t(keep), bytes.end(), std::uint8_t(0));
      replay(harness, bytes);
    }
  }
}

// A seed the engine turns away fuzzes nothing beyond the first checks: the searchable seeds of the whole-book
// harness must open, find their words and their tags, or the text, query and tag walks never run.
TEST(FuzzHarnesses, SearchableBookSeedsOpenAndFindTheirWordsAndTags) {
  test::TempFolder dir;
  int checked = 0;
  for (const fuzz::Seed& seed : fuzz::harnesses().at("vdb").seeds()) {
    if (!seed.name.starts_with("searchable")) continue;
    SCOPED_TRACE(seed.name);
    test::writeBytes(dir / "book.vdb", seed.bytes);
    const auto book = TSorvaneDB::Create(dir / "book.vdb");
    EXPECT_EQ(book->text().getline(1, 0), u"<PN id=p1>第一行 書經行");
    EXPECT_EQ(book->getattr(book->tagref(u"PN", 2), u"id"), u"p2");
    TSearch search;
    search.execute(*book, u"書經");
    EXPECT_EQ(search.count(), 4);
    ++checked;
  }
  EXPECT_EQ(checked, 2);
}

// The seal harness changes a byte of a part only in a book that opens and has that part: its seeds must open,
// every one with its text and the searchable ones with their postings too.
TEST(FuzzHarnesses, BookSealSeedsOpenWithTheirParts) {
  test::TempFolder dir;
  for (const fuzz::Seed& seed : fuzz::harnesses().at("bookstamp").seeds()) {
    SCOPED_TRACE(seed.name);
    test::writeBytes(dir / "book.vdb", seed.bytes);
    const auto book = TSorvaneDB::Create(dir / "book.vdb");
    EXPECT_FALSE(book->rootdirectory().getitembyname(u"source").empty());
    EXPECT_EQ(book->rootdirectory().getitembyname(u"tokens").empty(), !seed.name.starts_with("searchable"));
  }
}

}  // namespace
}  // namespace sorvane
