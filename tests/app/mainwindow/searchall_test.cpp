#include "app/mainwindow/searchall.h"

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cctype>
#include <random>

#include "engine/errors.h"
#include "engine/textcodec.h"
#include "tests/support/samples.h"
#include "tests/support/searchoracle.h"
#include "tests/support/tempfolder.h"
#include "tests/support/tokenwriter.h"

namespace sorvane {
namespace {

// The shelf answers as a fresh open would, and a later search sees a book as it is on disk then.
TEST(SearchShelf, KeepsBooksOpenBetweenSearchesAndReopensOnesChangedOnDisk) {
  test::TempFolder dir;
  const std::filesystem::path a = dir / "a.vdb", b = dir / "b.vdb";
  bookwriter::writeSearchBook(a, {u"學而時習之", u"學而不思則罔"});
  bookwriter::writeSearchBook(b, {u"學學"});
  TSearchShelf shelf;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(shelf.CountBookHits(a, u"學", {}).hits, 2);
    EXPECT_EQ(shelf.CountBookHits(a, u"學而", {}).hits, CountBookHits(a, u"學而", {}).hits);
    EXPECT_EQ(shelf.CountBookHits(b, u"學", {}).hits, 2);
    EXPECT_EQ(shelf.size(), 2u);
  }

  bookwriter::writeSearchBook(a, {u"學學學", u"不學"});
  EXPECT_EQ(shelf.CountBookHits(a, u"學", {}).hits, 4);
  std::filesystem::remove(b);
  EXPECT_THROW(shelf.CountBookHits(b, u"學", {}), EEngineError);
  EXPECT_EQ(shelf.size(), 1u);
  shelf.clear();
  EXPECT_EQ(shelf.size(), 0u);
  EXPECT_EQ(shelf.CountBookHits(a, u"不學", {}).hits, 1);
}

// A book's result as one line of text, so that a whole list compares at once.
std::string resultText(const TSearchAllRun::TResult& r) {
  if (!r.done) return "not searched";
  if (!r.error.empty()) return r.error;
  return std::to_string(r.found.hits) + " marker " + std::to_string(r.found.marker);
}

// What a search of one book after another gives for each book of the list.
std::vector<std::string> serialResults(const std::vector<std::filesystem::path>& files,
                                       std::u16string_view query, const TSearchSettings& settings = {}) {
  std::vector<std::string> out;
  for (const std::filesystem::path& file : files) {
    TSearchAllRun::TResult r;
    r.done = true;
    try {
      r.found = CountBookHits(file, query, settings);
    } catch (const EEngineError& e) {
      r.error = e.what();
    }
    out.push_back(resultText(r));
  }
  return out;
}

std::vector<std::string> runResults(const std::vector<std::filesystem::path>& files,
                                    std::u16string_view query, const TSearchAllRun::TCounter& counter,
                                    unsigned threads, const TSearchSettings& settings = {}) {
  TSearchAllRun run(files, std::u16string(query), settings, counter, threads);
  while (!run.wait(std::chrono::milliseconds(100))) {
  }
  EXPECT_EQ(run.donecount(), files.size());
  std::vector<std::string> out;
  for (const TSearchAllRun::TResult& r : run.results()) out.push_back(resultText(r));
  return out;
}

// Random queries over a library of books of random text (both scripts, with and without synonyms, a broken
// book, a missing one and one listed twice): the search on several threads, with the books kept open between
// searches or opened for each, gives every book the result a search of one book after another gives it, in
// the list's place.
TEST(SearchAllRun, ThreadsGiveEachBookItsSerialResultInTheListsOrder) {
  test::TempFolder dir;
  std::mt19937 rng(2024);
  std::vector<std::filesystem::path> files;
  for (int i = 0; i < 10; ++i) {
    const std::filesystem::path file = dir / ("book" + std::to_string(i) + ".vdb");
    const std::vector<std::u16string> synonyms =
        i % 3 == 0 ? std::vector<std::u16string>{u"甲乙=丙丁,國", u"tea=cafe"}
                   : std::vector<std::u16string>{};
    bookwriter::writeSearchBook(file, test::randomSearchLines(rng, 40 + 60 * i), synonyms, i % 4 == 1);
    files.push_back(file);
  }
  test::writeBytes(dir / "broken.vdb", std::vector<std::uint8_t>(300, 7));
  files.insert(files.begin() + 3, dir / "broken.vdb");
  files.insert(files.begin() + 6, dir / "missing.vdb");
  files.push_back(files[2]);

  const std::u16string words[] = {u"甲", u"乙", u"丙",   u"國",       u"国", u"體",
                                  u"發", u"发", u"cafe", u"Ångström", u"tea"};
  const std::u16string operators[] = {u",", u"+", u"-", u" "};
  const auto term = [&] {
    std::u16string t;
    for (unsigned n = 1 + rng() % 3; n > 0; --n) t += words[rng() % 8];
    if (t.size() > 1 && rng() % 4 == 0) t.insert(1 + rng() % (t.size() - 1), rng() % 2 ? u"*" : u"?");
    return rng() % 5 == 0 ? words[8 + rng() % 3] : t;
  };
  TSearchShelf shelf;
  const TSearchAllRun::TCounter kept = [&](const std::filesystem::path& file, std::u16string_view query,
                                           const TSearchSettings& settings) {
    return shelf.CountBookHits(file, query, settings);
  };
  for (int round = 0; round < 40; ++round) {
    std::u16string query = term();
    for (unsigned n = rng() % 3; n > 0; --n) query += operators[rng() % 4] + term();
    const TSearchSettings settings{.synonyms = rng() % 2 == 0};
    SCOPED_TRACE(utf16ToUtf8(query) + (settings.synonyms ? " synonyms" : ""));
    const std::vector<std::string> serial = serialResults(files, query, settings);
    EXPECT_EQ(runResults(files, query, CountBookHits, 3, settings), serial);
    EXPECT_EQ(runResults(files, query, kept, 4, settings), serial);
    EXPECT_EQ(runResults(files, query, kept, 1, settings), serial);
  }
  EXPECT_EQ(shelf.size(), 10u);
}

// The same over the sample library (scripts/samplelib.sh): real books of both scripts, large and small, with
// the pair indexes the cache folder may hold for them, and random queries of common characters with every
// operator; a book listed twice has its result in both places.
TEST(SearchAllRun, SampleBooksGiveEachBookItsSerialResultInTheListsOrder) {
  const std::filesystem::path library = test::sampleLibrary();
  SORVANE_NEEDS_SAMPLE(library / "cedict.vdb");
  SORVANE_NEEDS_SAMPLE(library / "quantangshi.vdb");
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(library))
    if (entry.path().extension() == ".vdb") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  files.push_back(files.front());

  std::mt19937 rng(77);
  const std::u16string characters = u"子曰不知人之明月春風山水天下君臣學而无無為为國国";
  const std::u16string operators[] = {u",", u"+", u"-", u" "};
  const auto term = [&] {
    std::u16string t;
    for (unsigned n = 1 + rng() % 3; n > 0; --n) t += characters[rng() % characters.size()];
    if (t.size() > 1 && rng() % 4 == 0) t.insert(1 + rng() % (t.size() - 1), rng() % 2 ? u"*" : u"?");
    return t;
  };
  TSearchShelf shelf;
  const TSearchAllRun::TCounter kept = [&](const std::filesystem::path& file, std::u16string_view query,
                                           const TSearchSettings& settings) {
    return shelf.CountBookHits(file, query, settings);
  };
  std::vector<std::u16string> queries = {u"明月", u"不知", u"春風*明月"};
  while (queries.size() < 24) {
    std::u16string query = term();
    for (unsigned n = rng() % 3; n > 0; --n) query += operators[rng() % 4] + term();
    queries.push_back(query);
  }
  for (const std::u16string& query : queries) {
    SCOPED_TRACE(utf16ToUtf8(query));
    const std::vector<std::string> serial = serialResults(files, query);
    // Every sample book opens: a result is a count, never an error.
    for (const std::string& r : serial) ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(r[0]))) << r;
    EXPECT_EQ(runResults(files, query, kept, TSearchAllRun::defaultThreads()), serial);
    EXPECT_EQ(runResults(files, query, CountBookHits, 3), serial);
  }
}

// No list, or no threads asked for: the run ends at once, or searches on one.
TEST(SearchAllRun, EmptyListsAndThreadCounts) {
  test::TempFolder dir;
  bookwriter::writeSearchBook(dir / "a.vdb", {u"學而時習之"});
  EXPECT_TRUE(runResults({}, u"學", CountBookHits, 4).empty());
  EXPECT_EQ(runResults({dir / "a.vdb"}, u"學", CountBookHits, 0), std::vector<std::string>{"1 marker 0"});
  EXPECT_EQ(runResults({dir / "a.vdb", dir / "a.vdb"}, u"學", CountBookHits, 64),
            (std::vector<std::string>{"1 marker 0", "1 marker 0"}));
}

}  // namespace
}  // namespace sorvane
