#include "app/search/contextsearch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <iostream>
#include <thread>

#include "app/search/contextrun.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "render/charkey.h"
#include "render/componenttable.h"
#include "tests/app/appfixture.h"
#include "tests/support/bookmaker.h"
#include "tests/support/gvxwriter.h"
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

// On the sample library (scripts/samplelib.sh) with the component table the build made from the real data.
TEST(ContextSearchSamples, PartialInTheTangPoemsAndRegexInTheAnalects) {
  const std::filesystem::path library =
      qEnvironmentVariable("SORVANE_LIBRARY", QStringLiteral(SORVANE_SOURCE_DIR "/build/library"))
          .toStdString();
  const std::filesystem::path gvx = std::filesystem::path(SORVANE_PROGRAM_DIR) / "single.gvx";
  if (!std::filesystem::exists(library / "quantangshi.vdb") || !std::filesystem::exists(gvx))
    GTEST_SKIP() << "no sample library or component table";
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
