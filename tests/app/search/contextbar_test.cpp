/*
 * Tests the context bar widget against a host that records what it is given. Each test sets the
 * host's query, finds a button by its object name, clicks it, and checks the results shown, the
 * messages, and the buttons' enabled states and texts. The fixture writes a four-line book and a
 * small component table, and points the host at both. Runs end asynchronously, so tests poll
 * running() until it is false before reading the results.
 */
#include "app/search/contextbar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <thread>

#include "app/search/contexthelp.h"
#include "engine/textcodec.h"
#include "render/charkey.h"
#include "render/componenttable.h"
#include "tests/app/appfixture.h"
#include "tests/support/bookmaker.h"
#include "tests/support/gvxwriter.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

// Joins each entry as word:count, separated by spaces. For example, 《論語》 with 2 and 《孟子》 with 1
// give "《論語》:2 《孟子》:1", and an empty list gives "".
std::string listed(const TWideStringList& results) {
  std::string out;
  for (int i = 0; i < results.GetCount(); ++i) {
    if (i) out += ' ';
    out += utf16ToUtf8(results.Get(i));
    out += ':';
    out += std::to_string(results.GetObject(i));
  }
  return out;
}

// The getters return the public fields, and the callbacks append to them. shown keeps every list
// handed over, so its last entry is the latest one, and done holds the finished flag of that last
// call.
class TRecordingBarHost final : public TContextBarHost {
 public:
  std::filesystem::path contextBookFile() const override { return book; }
  std::u16string contextQuery() const override { return query; }
  void setContextQuery(std::u16string_view text) override { query = text; }
  const TComponentTable* contextComponents() const override { return table; }
  TSearchSettings contextSearchSettings() const override { return {}; }
  void showContextResults(const TWideStringList& results, bool finished) override {
    shown.push_back(listed(results));
    done = finished;
  }
  void showContextMessage(const QString& text) override { messages.push_back(text); }

  std::filesystem::path book;
  std::u16string query;
  const TComponentTable* table = nullptr;
  std::vector<std::string> shown;
  bool done = false;
  std::vector<QString> messages;
};

class ContextBar : public ::testing::Test {
 protected:
  ContextBar() {
    bookwriter::BookOptions options;
    options.title = u"Bar";
    bookwriter::makeBook(
        std::vector<std::u16string>{u"讀《論語》與《孟子》", u"又讀《論語》", u"杏林春暖", u"林下"}, options)
        .writeTo(folder_ / "b.vdb");
    // 木 is basic, 林 is made of two 木, and 杏 is made of 木 and 口. So a partial search for 木 finds 林
    // twice and 杏 once in the book's lines.
    gvxwriter::writeTable(
        folder_ / "single.gvx",
        {{std::uint32_t(charKey(U'木')), gvxwriter::basicRecord(1)},
         gvxwriter::composite(charKey(U'林'), {std::uint32_t(charKey(U'木')), std::uint32_t(charKey(U'木'))}),
         gvxwriter::composite(charKey(U'杏'),
                              {std::uint32_t(charKey(U'木')), std::uint32_t(charKey(U'口'))})});
    table_ = std::make_unique<TComponentTable>(folder_ / "single.gvx");
    host_.book = folder_ / "b.vdb";
    host_.table = table_.get();
  }

  QPushButton* button(const char* name) { return bar_.findChild<QPushButton*>(QString::fromLatin1(name)); }
  void waitUntilDone() {
    // A timeout fails the test, but ASSERT only returns from this helper, so the caller goes on.
    ASSERT_TRUE(test::waitUntil([&] { return !bar_.running(); }));
  }

  test::TempFolder folder_;
  std::unique_ptr<TComponentTable> table_;
  TRecordingBarHost host_;
  TContextBar bar_{host_};
};

TEST_F(ContextBar, EachRunShowsItsWordsAndGivesTheButtonsBack) {
  const struct {
    const char* button;
    std::u16string query;
    std::string expected;
  } cases[] = {
      {"btnregex", u"《[^》]+》", "《論語》:2 《孟子》:1"},
      {"btnrun", u"論語", "論語》:2"},  // 0 before, 1 after
      {"btnfuzzy", u"木", "林:2 杏:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    host_.query = c.query;
    button(c.button)->click();
    ASSERT_TRUE(bar_.running());
    // While a run goes, only the clicked button stays enabled, so that button is the one that can
    // cancel it.
    for (const char* other : {"btnrun", "btnregex", "btnfuzzy"})
      EXPECT_EQ(button(other)->isEnabled(), std::string(other) == c.button);
    waitUntilDone();
    EXPECT_TRUE(host_.done);
    // Only the last list counts. 論語 with 0 characters before and 1 after picks up 論語》 on two
    // lines.
    EXPECT_EQ(host_.shown.back(), c.expected);
    for (const char* b : {"btnrun", "btnregex", "btnfuzzy"}) EXPECT_TRUE(button(b)->isEnabled());
  }
  EXPECT_EQ(button("btnrun")->text(), QStringLiteral("Infix"));
  EXPECT_EQ(button("btnregex")->text(), QStringLiteral("RegEx"));
  EXPECT_EQ(button("btnfuzzy")->text(), QStringLiteral("Partial"));
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(ContextBar, NothingToRunStartsNothing) {
  const struct {
    const char* button;
    std::u16string query;
    int before, after;
  } cases[] = {
      {"btnrun", u"論語", 0, 0},  // no characters around the hits
      {"btnrun", u"", 1, 1},
      {"btnregex", u"", 0, 1},
      {"btnfuzzy", u"ab", 0, 1},  // no CJK character to look up
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    host_.query = c.query;
    // The prefix and suffix selections persist from one case to the next, since every case here
    // shares the one bar.
    bar_.findChild<QComboBox*>(QStringLiteral("cbprefix"))->setCurrentIndex(c.before);
    bar_.findChild<QComboBox*>(QStringLiteral("cbsuffix"))->setCurrentIndex(c.after);
    button(c.button)->click();
    EXPECT_FALSE(bar_.running());
    EXPECT_TRUE(host_.shown.empty());
  }
}

TEST_F(ContextBar, AnInvalidExpressionIsToldAndNotRun) {
  // The unclosed group makes an invalid expression, so the bar shows exactly one message and
  // starts no run.
  host_.query = u"(青";
  button("btnregex")->click();
  EXPECT_FALSE(bar_.running());
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_TRUE(host_.shown.empty());
}

TEST_F(ContextBar, ARunningButtonCancelsItsRun) {
  host_.query = u"林";
  bar_.findChild<QCheckBox*>(QStringLiteral("cbsamepart"))->setChecked(false);
  button("btnfuzzy")->click();
  ASSERT_TRUE(bar_.running());
  EXPECT_EQ(button("btnfuzzy")->text(), QStringLiteral("Cancel"));
  // A second click on the running button cancels the run. The bar still ends with done set and the
  // button's label restored.
  button("btnfuzzy")->click();
  waitUntilDone();
  EXPECT_TRUE(host_.done);
  EXPECT_EQ(button("btnfuzzy")->text(), QStringLiteral("Partial"));
  EXPECT_TRUE(button("btnrun")->isEnabled());
}

class TQuietRunHost final : public TContextRunHost {
 public:
  void runProgress(const QString&) override {}
  void runResultsSoFar(const TWideStringList&) override {}
  void runFinished(const TWideStringList&, const TContextOutcome&, const QString&) override {}
};

// Another window's run holds the program's one slot.
TEST_F(ContextBar, ASecondRunInTheProgramIsRefusedWithAMessage) {
  TQuietRunHost otherHost;
  // This job spins until its progress says stop, so it holds the program's single run slot. While
  // it does, the bar's click is refused with a message.
  std::unique_ptr<TContextRun> holder = TContextRun::start(
      host_.book,
      [](const TSorvaneDB&, TWideStringList&, TContextProgress& progress) {
        while (progress.goOn()) std::this_thread::yield();
        return TContextOutcome{true, 0};
      },
      otherHost);
  ASSERT_TRUE(holder);
  host_.query = u"讀";
  button("btnregex")->click();
  EXPECT_FALSE(bar_.running());
  EXPECT_EQ(host_.messages.size(), 1u);
  // Destroying the holder stops its run and frees the slot.
  holder.reset();
}

TEST_F(ContextBar, SplittingPutsTheComponentsIntoTheBox) {
  const struct {
    std::u16string query, expected;
  } cases[] = {{u"杏林", u"杏木木"}, {u"林木", u"林木"}, {u"", u""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.query));
    host_.query = c.query;
    // TntButton1 splits the query's last character into its components. 杏林 becomes 杏木木, while 林木
    // stays as it is because 木 has none; an empty query stays empty.
    button("TntButton1")->click();
    EXPECT_EQ(host_.query, c.expected);
  }
}

TEST_F(ContextBar, HelpOpensModallyAndCloses) {
  // The help dialog is modal, so click() blocks inside its event loop. This zero-delay timer,
  // queued before the click, runs inside that loop, checks the dialog's size and closes it, which
  // lets click() return.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* help = qobject_cast<Tfrmcontexthelp*>(w); help && help->isVisible()) {
        EXPECT_EQ(help->size(), QSize(Tfrmcontexthelp::kWidth, Tfrmcontexthelp::kHeight));
        help->findChild<QPushButton*>(QStringLiteral("btnclose"))->click();
      }
  });
  button("btnhelp")->click();
  EXPECT_TRUE(Tfrmcontexthelp::notes().contains(QStringLiteral("(.)\\1")));
}

}  // namespace
}  // namespace sorvane
