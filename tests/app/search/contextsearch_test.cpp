#include "app/search/contextsearch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <functional>
#include <iostream>
#include <random>
#include <thread>

#include "app/search/contextrun.h"
#include "app/search/contextsteps.h"
#include "engine/basetype.h"
#include "engine/plaintext.h"
#include "engine/srcpack.h"
#include "engine/textcodec.h"
#include "engine/tokenize.h"
#include "engine/vdb.h"
#include "engine/vdbpool.h"
#include "engine/widetext.h"
#include "render/charkey.h"
#include "render/componenttable.h"
#include "tests/app/appfixture.h"
#include "tests/support/bookmaker.h"
#include "tests/support/gvxwriter.h"
#include "tests/support/samples.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

using gvxwriter::basicRecord;
using gvxwriter::composite;

// The words and counts of a result list, "word:count word:count ...".
std::string listed(const TWideStringList& results) {
  std::string out;
  for (int i = 0; i < results.GetCount(); ++i) {
    if (i > 0) out += ' ';
    out += utf16ToUtf8(results.Get(i)) + ':' + std::to_string(results.GetObject(i));
  }
  return out;
}

// Records the progress calls; says stop after stopAfter questions (never when negative).
class TRecordingProgress final : public TContextProgress {
 public:
  explicit TRecordingProgress(std::int64_t stopAfter = -1) : stopAfter_(stopAfter) {}
  void progress(std::int64_t step, std::int64_t total) override { steps.emplace_back(step, total); }
  bool goOn() override { return stopAfter_ < 0 || asked_++ < stopAfter_; }
  void resultsSoFar(const TWideStringList& results) override { shown.push_back(listed(results)); }

  std::vector<std::pair<std::int64_t, std::int64_t>> steps;
  std::vector<std::string> shown;

 private:
  std::int64_t stopAfter_;
  std::int64_t asked_ = 0;
};

constexpr std::int32_t k(char32_t c) {
  return charKey(c);
}

// 木, 口 and 目 are basic; 吅 is made of 口 twice so that it keeps a 口 when one is taken out, like 杏 keeps
// one when 木 is.
std::vector<gvxwriter::Entry> partsTable() {
  return {
      {std::uint32_t(k(U'木')), basicRecord(1)}, {std::uint32_t(k(U'口')), basicRecord(1)},
      {std::uint32_t(k(U'目')), basicRecord(1)}, composite(k(U'吅'), {k(U'口'), k(U'口')}),
      composite(k(U'杏'), {k(U'木'), k(U'口')}), composite(k(U'呆'), {k(U'口'), k(U'木')}),
      composite(k(U'林'), {k(U'木'), k(U'木')}), composite(k(U'森'), {k(U'木'), k(U'林')}),
      composite(k(U'相'), {k(U'木'), k(U'目')}),
  };
}

class ContextSearch : public ::testing::Test {
 protected:
  void SetUp() override { gvxwriter::writeTable(folder_ / "single.gvx", partsTable()); }

  const TSorvaneDB& book(const std::vector<std::u16string>& lines) {
    bookwriter::BookOptions options;
    options.title = u"Context";
    const std::filesystem::path file = folder_ / ("book" + std::to_string(++books_) + ".vdb");
    bookwriter::makeBook(lines, options).writeTo(file);
    book_ = TSorvaneDB::Create(file);
    return *book_;
  }
  TComponentTable table() const { return TComponentTable(folder_ / "single.gvx"); }

  test::TempFolder folder_;
  int books_ = 0;
  std::unique_ptr<TSorvaneDB> book_;
};

TEST_F(ContextSearch, InfixListsTheTextAroundEachHitMostFrequentFirst) {
  const TSorvaneDB& b = book({u"甲乙青山丙", u"丁戊青山己", u"丁<粗>戊</粗>青山庚", u"辛壬綠水癸",
                              u"丁戊青山子", u"甲乙青山丑", u"寅卯青山辰"});
  const struct {
    std::int32_t before, after;
    std::u16string query;
    std::string expected;
  } cases[] = {
      {2, 0, u"青山", "丁戊青山:3 甲乙青山:2 寅卯青山:1"},  // tags inside the window are left out
      {0, 1, u"青山", "青山丑:1 青山丙:1 青山子:1 青山己:1 青山庚:1 青山辰:1"},
      {1, 1, u"綠水", "壬綠水癸:1"},
      {0, 0, u"青山", ""},  // nothing around the hits: no run
      {2, 0, u"", ""},
      {2, 0, u"白雲", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.query) + " " + std::to_string(c.before) + "/" + std::to_string(c.after));
    TWideStringList results;
    TRecordingProgress progress;
    RunInfixSearch(b, c.before, c.after, results, c.query, progress);
    EXPECT_EQ(listed(results), c.expected);
  }
}

TEST_F(ContextSearch, RegexListsEveryNonEmptyMatchOfEveryLine) {
  const TSorvaneDB& b = book({u"讀《論語》與《孟子》", u"又讀《論語》", u"青青河畔草", u"鬱鬱園中柳，青青"});
  const struct {
    QString pattern;
    std::string expected;
  } cases[] = {
      {QStringLiteral("(.)\\1"), "青青:2 鬱鬱:1"},  // doubled characters
      {QStringLiteral("《[^》]+》"), "《論語》:2 《孟子》:1"},
      {QStringLiteral("x*"), ""},  // only empty matches
      {QStringLiteral("讀"), "讀:2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern.toStdString());
    TWideStringList results;
    TRecordingProgress progress;
    const TContextOutcome outcome = RunRegexSearch(b, QRegularExpression(c.pattern), results, progress);
    EXPECT_EQ(listed(results), c.expected);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.linesGivenUp, 0);
  }
}

TEST_F(ContextSearch, AnInvalidExpressionIsAMessage) {
  EXPECT_FALSE(RegexError(QStringLiteral("(.)\\1")).has_value());
  for (const QString& bad : {QStringLiteral("("), QStringLiteral("[a"), QStringLiteral("a{2,1}")}) {
    SCOPED_TRACE(bad.toStdString());
    const std::optional<QString> error = RegexError(bad);
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->isEmpty());
  }
}

// An expression that backtracks without end gives up that line and goes on with the next.
TEST_F(ContextSearch, ALineThatBacktracksWithoutEndIsGivenUp) {
  const TSorvaneDB& b = book({u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", u"aa"});
  TWideStringList results;
  TRecordingProgress progress;
  const TContextOutcome outcome =
      RunRegexSearch(b, QRegularExpression(QStringLiteral("(a+)+$")), results, progress);
  EXPECT_EQ(outcome.linesGivenUp, 1);
  EXPECT_EQ(listed(results), "aa:1");
}

TEST_F(ContextSearch, ProgressComesEvery256StepsAndACancelStopsAtOnce) {
  const TSorvaneDB& b = book(std::vector<std::u16string>(600, u"青青"));
  TWideStringList results;
  TRecordingProgress progress(300);
  const TContextOutcome outcome =
      RunRegexSearch(b, QRegularExpression(QStringLiteral("青青")), results, progress);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(listed(results), "青青:300");  // what was found before the cancel, counted
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {{0, 600}, {256, 600}};
  EXPECT_EQ(progress.steps, expected);
}

TEST(ContextProgressText, IsTheRoundedPercentInTwoDigitsAtLeast) {
  const struct {
    std::int64_t step, total;
    std::u16string expected;
  } cases[] = {{0, 600, u"00%"}, {256, 600, u"43%"},  {1, 3, u"33%"}, {2, 3, u"67%"},
               {5, 100, u"05%"}, {600, 600, u"100%"}, {0, 0, u"00%"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.step) + "/" + std::to_string(c.total));
    EXPECT_EQ(progresstext(c.step, c.total), c.expected);
  }
}

TEST_F(ContextSearch, PartialBuildsWordsFromTheCharactersThatHoldTheTypedOnes) {
  const TSorvaneDB& b = book({u"杏林森林相見", u"杏林之下", u"杏呆杏呆", u"杏吅", u"林中"});
  const TComponentTable parts = table();
  const struct {
    std::u16string query;
    bool sameParts;
    std::string expected;
  } cases[] = {
      {u"木", false, "杏:5 林:4 呆:2 森:1 相:1"},   // the book's count of each container
      {u"木x", false, "杏:5 林:4 呆:2 森:1 相:1"},  // only CJK characters are components
      {u"木口", false, "杏呆:2 呆杏:1 杏吅:1"},
      {u"木口", true, "杏吅:1"},  // less the typed ones, 杏 and 吅 both keep 口; 呆 and 杏 keep 木
      {u"木木", false, "杏呆:2 杏林:2 呆杏:1 林森:1 林相:1 森林:1"},
      {u"目口", false, ""},
      {u"xy", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.query) + (c.sameParts ? " =" : ""));
    TWideStringList results;
    TRecordingProgress progress;
    RunPartialSearch(b, PartialItems(c.query, &parts), results, c.sameParts, progress);
    EXPECT_EQ(listed(results), c.expected);
  }
}

TEST_F(ContextSearch, PartialItemsKeepEachContainersOtherComponents) {
  const TComponentTable parts = table();
  const std::vector<TPartialItem> items = PartialItems(u"口", &parts);
  ASSERT_EQ(items.size(), 1u);
  const TPartialItem expected = {{u"口", u""}, {u"吅", u"口"}, {u"杏", u"木"}, {u"呆", u"木"}};
  EXPECT_EQ(items[0], expected);
  // Without a table a component has no containers.
  const std::vector<TPartialItem> none = PartialItems(u"口", nullptr);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0].empty());
}

TEST_F(ContextSearch, SplittingReplacesTheLastCharacterByItsComponents) {
  const TComponentTable parts = table();
  const struct {
    std::u16string text, expected;
  } cases[] = {{u"青森", u"青木林"}, {u"青木", u"青木"}, {u"", u""}, {u"森x", u"森x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.text));
    EXPECT_EQ(SplitLastCharacter(c.text, &parts), c.expected);
  }
  EXPECT_EQ(SplitLastCharacter(u"森", nullptr), u"森");
}

// ---- Runs on several threads ----

// What a run gave: its words, how it ended, and the progress it reported.
struct TRunRecord {
  std::string words;
  bool stopped = false;
  std::int64_t linesGivenUp = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> steps;
  bool operator==(const TRunRecord&) const = default;
};
void PrintTo(const TRunRecord& r, std::ostream* os) {
  *os << r.words.substr(0, 200) << (r.stopped ? " stopped" : "") << " given up " << r.linesGivenUp << ", "
      << r.steps.size() << " reports";
}

using TRunner = std::function<TContextOutcome(TWideStringList&, TContextProgress&, std::size_t workers)>;

TRunRecord record(const TRunner& run, std::size_t workers, std::int64_t stopAfter = -1) {
  TWideStringList results;
  TRecordingProgress progress(stopAfter);
  const TContextOutcome outcome = run(results, progress, workers);
  return {listed(results), outcome.stopped, outcome.linesGivenUp, progress.steps};
}

TRunner infix(const TSorvaneDB& b, std::int32_t before, std::int32_t after, std::u16string query) {
  return [&b, before, after, query](TWideStringList& results, TContextProgress& p, std::size_t workers) {
    return RunInfixSearch(b, before, after, results, query, p, workers);
  };
}
TRunner regex(const TSorvaneDB& b, const QString& pattern) {
  return [&b, pattern](TWideStringList& results, TContextProgress& p, std::size_t workers) {
    return RunRegexSearch(b, QRegularExpression(pattern), results, p, workers);
  };
}

// Steps spread over threads find the same words, with the same counts and order, report the same progress and
// stop at the same step as on one thread; with the book's text read from its plain copy too. The book has
// small blocks, lines that run over them, and more hits and lines than one batch holds.
// A thousand random lines of a few characters, markup among them, some long enough to run over several
// blocks of 512 bytes.
std::vector<std::u16string> manyLines(std::uint32_t seed) {
  std::vector<std::u16string> lines;
  std::mt19937 rng(seed);
  const std::u16string pieces[] = {u"青", u"山", u"綠", u"水", u"青青", u"<粗>山青</粗>",
                                   u"，", u"人", u"ab"};
  for (int i = 0; i < 1000; ++i) {
    std::u16string line;
    for (int n = int(rng() % (i % 50 == 0 ? 300 : 12)); n > 0; --n) line += pieces[rng() % std::size(pieces)];
    lines.push_back(line + u"。");
  }
  return lines;
}

void writeSmallBlocked(const std::vector<std::u16string>& lines, const std::filesystem::path& file) {
  bookwriter::BookOptions options;
  options.blockSize = 512;
  bookwriter::makeBook(lines, options).writeTo(file);
}

TEST_F(ContextSearch, OnSeveralThreadsARunFindsAndStopsAsOnOne) {
  writeSmallBlocked(manyLines(28), folder_ / "many.vdb");
  const auto plain = TSorvaneDB::Create(folder_ / "many.vdb");
  ASSERT_TRUE(WritePlainText(*plain, folder_ / "many.text"));
  const auto copy = TPlainText::Open(folder_ / "many.text", *plain, TSealCheck::kReadingContents);
  ASSERT_TRUE(copy);
  plain->text().setplaintext(copy);
  const auto b = TSorvaneDB::Create(folder_ / "many.vdb");
  ASSERT_GT(b->text().blockcount(), 50);

  const struct {
    const char* what;
    TRunner run, runOverCopy;
  } runs[] = {
      {"infix 1/1 青", infix(*b, 1, 1, u"青"), infix(*plain, 1, 1, u"青")},
      {"infix 3/0 人", infix(*b, 3, 0, u"人"), infix(*plain, 3, 0, u"人")},
      {"infix 0/2 山水", infix(*b, 0, 2, u"山水"), infix(*plain, 0, 2, u"山水")},
      {"regex (.)\\1", regex(*b, QStringLiteral("(.)\\1")), regex(*plain, QStringLiteral("(.)\\1"))},
      {"regex 青[^。]{0,3}", regex(*b, QStringLiteral("青[^。]{0,3}")),
       regex(*plain, QStringLiteral("青[^。]{0,3}"))},
  };
  for (const auto& r : runs) {
    for (const std::int64_t stopAfter : {-1, 0, 256, 700}) {
      SCOPED_TRACE(std::string(r.what) + ", stopped after " + std::to_string(stopAfter));
      const TRunRecord one = record(r.run, 1, stopAfter);
      if (stopAfter < 0) {
        EXPECT_FALSE(one.words.empty());
      }
      EXPECT_EQ(record(r.run, 3, stopAfter), one);
      EXPECT_EQ(record(r.runOverCopy, 7, stopAfter), one);
    }
  }
  EXPECT_EQ(plain->text().decompressions(), 0);
}

// A plain copy in the cache folder made from the book before it changed is never attached, and one whose
// text is damaged is given up at its first bad block, the text then read from the book: either way a run
// finds exactly what it finds without a copy, on one thread or many.
TEST_F(ContextSearch, AStaleOrDamagedPlainCopyChangesNoWord) {
  const test::ScopedEnvironment cacheHome("XDG_CACHE_HOME", folder_ / "cache");
  const std::filesystem::path file = folder_ / "book.vdb", copy = PlainTextFile(file);
  std::filesystem::create_directories(copy.parent_path());
  std::vector<std::u16string> lines = manyLines(5);
  writeSmallBlocked(lines, file);
  ASSERT_TRUE(WritePlainText(*TSorvaneDB::Create(file), copy));
  lines[500] += u"青山人青青";  // read from the stale copy, this line would lose its words
  writeSmallBlocked(lines, file);
  const auto book = TSorvaneDB::Create(file);
  const std::vector<std::pair<const char*, TRunner>> runs = {
      {"infix 1/1 青", infix(*book, 1, 1, u"青")}, {"regex (.)\\1", regex(*book, QStringLiteral("(.)\\1"))}};
  std::vector<TRunRecord> expected;
  for (const auto& [what, run] : runs) expected.push_back(record(run, 1));

  EXPECT_FALSE(AttachPlainText(*book));
  EXPECT_FALSE(book->text().plaintext());

  // A byte flipped in the text of a block in the middle of the copy.
  ASSERT_TRUE(WritePlainText(*book, copy));
  const std::int32_t middle = book->text().blockcount() / 2;
  std::size_t at = TPlainText::kHeaderSize + TPlainText::kEntrySize * std::size_t(book->text().blockcount());
  for (std::int32_t b = 0; b < middle; ++b) at += 2 * book->text().readblock(b).size();
  std::vector<std::uint8_t> damaged = test::readBytes(copy);
  damaged.at(at + 1) ^= 0x40;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(runs[i].first);
    test::writeBytes(copy, damaged);
    const auto reading = TSorvaneDB::Create(file);
    ASSERT_TRUE(AttachPlainText(*reading));
    const TRunner run = i == 0 ? infix(*reading, 1, 1, u"青") : regex(*reading, QStringLiteral("(.)\\1"));
    EXPECT_EQ(record(run, 4), expected[i]);
    EXPECT_TRUE(reading->text().plaintext()->damaged());
    EXPECT_FALSE(std::filesystem::exists(copy));  // to be made again
  }
}

// A cancel, as a person gives it: a flag any thread reads. The workers stop between their steps and the run
// keeps what the steps it took found: never more of a word than the whole run finds.
class TCancellingProgress final : public TContextProgress {
 public:
  explicit TCancellingProgress(std::int64_t cancelAt) : cancelAt_(cancelAt) {}
  void progress(std::int64_t step, std::int64_t) override {
    if (step >= cancelAt_) cancel_.store(true);
  }
  bool goOn() override { return !cancel_.load(); }
  bool cancelled() const override { return cancel_.load(); }

 private:
  std::int64_t cancelAt_;
  std::atomic<bool> cancel_{false};
};

TEST_F(ContextSearch, ACancelStopsTheWorkersAndKeepsWhatTheyFound) {
  const TSorvaneDB& b = book(std::vector<std::u16string>(3000, u"青青河畔草，青青"));
  TWideStringList all;
  TRecordingProgress whole;
  RunRegexSearch(b, QRegularExpression(QStringLiteral("青青")), all, whole, 4);
  ASSERT_EQ(listed(all), "青青:6000");
  TWideStringList some;
  TCancellingProgress cancel(512);
  const TContextOutcome outcome =
      RunRegexSearch(b, QRegularExpression(QStringLiteral("青青")), some, cancel, 4);
  EXPECT_TRUE(outcome.stopped);
  ASSERT_EQ(some.GetCount(), 1);
  EXPECT_GE(some.GetObject(0), 2 * 512);
  EXPECT_LT(some.GetObject(0), 6000);
  EXPECT_EQ(some.GetObject(0) % 2, 0);  // whole lines only
}

// Many words, counted in shards, added up from parts and ordered on several threads, come out as
// countfrequencies lists the same words found one by one: most frequent first, equal counts in text order.
// (Words that differ only in case are left out: countfrequencies leaves their order among equal counts open.)
TEST(WordCounts, ManyWordsOrderedOnSeveralThreadsComeOutAsCountFrequenciesListsThem) {
  std::mt19937 rng(28);
  const std::u16string pieces[] = {u"青",         u"山", u"綠", u"水", u"人", u"之",
                                   u"不",         u"a",  u"b",  u"z",  u"，", u"\U00020000",
                                   u"\U0002A6D6", u"國", u"風", u"月", u"天", u"地"};
  TWideStringList oneByOne;
  std::vector<TWordCounts> parts(3);
  for (int i = 0; i < 80000; ++i) {
    // Words of one and two characters found thousands and hundreds of times, of four mostly once.
    std::u16string word;
    for (int n = 1 + int(rng() % 4); n > 0; --n) word += pieces[rng() % std::size(pieces)];
    oneByOne.Add(word);
    parts[rng() % parts.size()].add(std::move(word));
  }
  countfrequencies(oneByOne);
  ASSERT_GT(oneByOne.GetCount(), 1 << 14);  // enough for the threads
  for (const std::size_t workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    std::vector<TWordCounts> copies = parts;
    TWordCounts found;
    for (TWordCounts& part : copies) found.take(part);
    TWideStringList results;
    found.moveTo(results, workers);
    EXPECT_EQ(listed(results), listed(oneByOne));
    EXPECT_EQ(found.distinct(), 0u);
  }
}

// ---- The run on a thread of its own ----

class TRecordingRunHost final : public TContextRunHost {
 public:
  void runProgress(const QString& text) override { progress.push_back(text); }
  void runResultsSoFar(const TWideStringList&) override {}
  void runFinished(const TWideStringList& found, const TContextOutcome& result, const QString& why) override {
    results = listed(found);
    outcome = result;
    error = why;
    finished = true;
  }

  std::vector<QString> progress;
  std::string results;
  TContextOutcome outcome;
  QString error;
  bool finished = false;
};

void waitUntilFinished(const TRecordingRunHost& host) {
  ASSERT_TRUE(test::waitUntil([&] { return host.finished; }));
}

TEST_F(ContextSearch, ARunGoesOnItsOwnThreadAndOneAtATime) {
  book({u"讀《論語》", u"又讀《論語》"});
  const std::filesystem::path file = book_->filename();
  TRecordingRunHost waiting;
  std::unique_ptr<TContextRun> first = TContextRun::start(
      file,
      [](const TSorvaneDB&, TWideStringList&, TContextProgress& progress) {
        while (progress.goOn()) std::this_thread::yield();
        return TContextOutcome{true, 0};
      },
      waiting);
  ASSERT_TRUE(first);
  TRecordingRunHost second;
  EXPECT_FALSE(TContextRun::start(file, {}, second));  // one context run in the program
  first->cancel();
  waitUntilFinished(waiting);
  EXPECT_TRUE(waiting.outcome.stopped);

  TRecordingRunHost host;
  const QRegularExpression titles(QStringLiteral("《[^》]+》"));
  std::unique_ptr<TContextRun> run = TContextRun::start(
      file,
      [titles](const TSorvaneDB& b, TWideStringList& results, TContextProgress& progress) {
        return RunRegexSearch(b, titles, results, progress);
      },
      host);
  ASSERT_TRUE(run);
  waitUntilFinished(host);
  EXPECT_EQ(host.results, "《論語》:2");
  EXPECT_TRUE(host.error.isEmpty());
  EXPECT_EQ(host.progress, std::vector<QString>{QStringLiteral("00%")});
}

// Passes a run's reports on, and calls `atStep` with each step reported first.
class TSteppingProgress final : public TContextProgress {
 public:
  TSteppingProgress(TContextProgress& inner, std::function<void(std::int64_t step)> atStep)
      : inner_(inner), atStep_(std::move(atStep)) {}
  void progress(std::int64_t step, std::int64_t total) override {
    atStep_(step);
    inner_.progress(step, total);
  }
  bool goOn() override { return inner_.goOn(); }
  void resultsSoFar(const TWideStringList& results) override { inner_.resultsSoFar(results); }
  bool cancelled() const override { return inner_.cancelled(); }

 private:
  TContextProgress& inner_;
  std::function<void(std::int64_t step)> atStep_;
};

// The plain copy a run reads, on one thread or many, cut short in the middle of the run (by another reader's
// cleaning of the cache, a full disk): the blocks already found sound then read as zeros. The run still finds
// exactly the words and counts of the book's own blocks; the copy is dropped and made again in the
// background.
TEST_F(ContextSearch, APlainCopyCutShortDuringARunChangesNoWord) {
  const test::ScopedEnvironment cacheHome("XDG_CACHE_HOME", folder_ / "cache");
  const std::filesystem::path file = folder_ / "book.vdb";
  writeSmallBlocked(manyLines(6), file);
  const std::string expected = record(infix(*TSorvaneDB::Create(file), 1, 1, u"青"), 1).words;
  TBookPoolOptions indexing;
  indexing.pairIndexes = true;
  createdatabasepool(indexing);
  OpenDatabase(file);
  waitforpairindexes();
  const std::filesystem::path copy = PlainTextFile(file);
  ASSERT_TRUE(std::filesystem::exists(copy));
  const std::uintmax_t size = std::filesystem::file_size(copy);
  for (const std::size_t workers : {1, 4}) {
    SCOPED_TRACE(workers);
    bool cut = false;
    TRecordingRunHost host;
    const auto job = [&](const TSorvaneDB& b, TWideStringList& results, TContextProgress& progress) {
      EXPECT_TRUE(b.text().plaintext() || cut);
      TSteppingProgress cutting(progress, [&](std::int64_t step) {
        if (step > 0 && !cut) cut = ::truncate(copy.c_str(), 1000) == 0;
      });
      return RunInfixSearch(b, 1, 1, results, u"青", cutting, workers);
    };
    std::unique_ptr<TContextRun> run = TContextRun::start(file, job, host);
    ASSERT_TRUE(run);
    waitUntilFinished(host);
    EXPECT_TRUE(cut);
    EXPECT_EQ(host.results, expected);
    waitforpairindexes();
    std::error_code ec;
    EXPECT_EQ(std::filesystem::file_size(copy, ec), size);
  }
  freedatabasepool();
}

TEST_F(ContextSearch, ARunOverABookThatCannotBeOpenedReportsIt) {
  TRecordingRunHost host;
  std::unique_ptr<TContextRun> run = TContextRun::start(
      folder_ / "missing.vdb",
      [](const TSorvaneDB&, TWideStringList&, TContextProgress&) { return TContextOutcome{}; }, host);
  ASSERT_TRUE(run);
  waitUntilFinished(host);
  EXPECT_FALSE(host.error.isEmpty());
}

TEST_F(ContextSearch, ARunDestroyedWhileItGoesStopsAndReportsNothing) {
  book({u"青青"});
  TRecordingRunHost host;
  {
    std::unique_ptr<TContextRun> run = TContextRun::start(
        book_->filename(),
        [](const TSorvaneDB&, TWideStringList&, TContextProgress& progress) {
          while (progress.goOn()) std::this_thread::yield();
          return TContextOutcome{true, 0};
        },
        host);
    ASSERT_TRUE(run);
  }
  QCoreApplication::processEvents();
  EXPECT_FALSE(host.finished);
  EXPECT_FALSE(TContextRunSlot::busy());
}

}  // namespace
}  // namespace sorvane

namespace sorvane {
namespace {

// On the books of the sample library (scripts/samplelib.sh), random queries: the words of one thread and of
// many are the same, with the text decompressed or read from its plain copy.
TEST(ContextSearchSamples, OnSeveralThreadsTheWordsAreThoseOfOne) {
  const std::filesystem::path library = test::sampleLibrary();
  const test::TempFolder copies;
  std::mt19937 rng(28);
  for (const char* name : {"lunyu", "mengzi", "daxue", "zhongyong", "shijing"}) {
    const std::filesystem::path file = library / (std::string(name) + ".vdb");
    SORVANE_NEEDS_SAMPLE(file);
    const auto b = TSorvaneDB::Create(file);
    TSrcUnpacker& text = b->text();
    const auto plain = TSorvaneDB::Create(file);
    ASSERT_TRUE(WritePlainText(*plain, copies / name));
    plain->text().setplaintext(TPlainText::Open(copies / name, *plain, TSealCheck::kReadingContents));
    ASSERT_TRUE(plain->text().plaintext());
    // A character of a random line.
    const auto randomCharacter = [&] {
      for (;;) {
        const std::u16string line =
            StripTags(text.getline(std::int32_t(rng() % std::uint32_t(text.linecount())), 0));
        if (line.empty()) continue;
        const char16_t c = line[rng() % line.size()];
        if (iscjk(c) && !isHighSurrogate(c) && !isLowSurrogate(c)) return std::u16string(1, c);
      }
    };
    for (int i = 0; i < 4; ++i) {
      const std::u16string c = randomCharacter();
      const std::int32_t before = std::int32_t(rng() % 3), after = 1 + std::int32_t(rng() % 2);
      const QString pattern = QString::fromStdU16String(i == 0   ? u"(.)\\1"
                                                        : i == 1 ? c + u"[^，。]*"
                                                        : i == 2 ? u"." + c
                                                                 : u"《[^》]+》|" + c + c);
      const std::pair<TRunner, TRunner> runs[] = {
          {infix(*b, before, after, c), infix(*plain, before, after, c)},
          {regex(*b, pattern), regex(*plain, pattern)}};
      for (const auto& [run, runOverCopy] : runs) {
        SCOPED_TRACE(std::string(name) + " " + utf16ToUtf8(c) + " " + std::to_string(before) + "/" +
                     std::to_string(after) + " " + pattern.toStdString());
        const TRunRecord one = record(run, 1);
        EXPECT_EQ(record(run, 5), one);
        EXPECT_EQ(record(runOverCopy, 5), one);
      }
    }
    EXPECT_EQ(plain->text().decompressions(), 0);
  }
}

// On the sample library (scripts/samplelib.sh) with the component table the build made from the real data.
TEST(ContextSearchSamples, PartialInTheTangPoemsAndRegexInTheAnalects) {
  const std::filesystem::path library = test::sampleLibrary();
  const std::filesystem::path gvx = std::filesystem::path(SORVANE_PROGRAM_DIR) / "single.gvx";
  SORVANE_NEEDS_SAMPLE(library / "quantangshi.vdb");
  SORVANE_NEEDS_SAMPLE(library / "lunyu.vdb");
  SORVANE_NEEDS_SAMPLE(gvx);
  const TComponentTable parts(gvx);
  const auto tang = TSorvaneDB::Create(library / "quantangshi.vdb");
  TWideStringList words;
  TRecordingProgress progress;
  RunPartialSearch(*tang, PartialItems(u"木", &parts), words, false, progress);
  ASSERT_GT(words.GetCount(), 10);
  for (const char16_t* expected : {u"林", u"森", u"相"}) EXPECT_GE(words.IndexOf(expected), 0);
  for (int i = 1; i < words.GetCount(); ++i) EXPECT_GE(words.GetObject(i - 1), words.GetObject(i));
  const auto first = [](const TWideStringList& list) {
    TWideStringList head;
    for (int i = 0; i < list.GetCount() && i < 8; ++i) head.AddObject(list.Get(i), list.GetObject(i));
    return listed(head);
  };
  std::cout << "Partial 木 in 全唐詩: " << words.GetCount() << " words, first " << first(words) << "\n";

  const auto analects = TSorvaneDB::Create(library / "lunyu.vdb");
  TWideStringList doubled;
  RunRegexSearch(*analects, QRegularExpression(QStringLiteral("(.)\\1")), doubled, progress);
  EXPECT_GE(doubled.IndexOf(u"巍巍"), 0);  // 巍巍乎
  std::cout << "RegEx (.)\\1 in 論語: " << doubled.GetCount() << " words, first " << first(doubled) << "\n";
}

}  // namespace
}  // namespace sorvane
