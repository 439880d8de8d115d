/*
 * Tests the book window's search panels in two ways. First it opens small books, built with the
 * book writer, in a full desktop window and checks captions, settings files, layout and the main
 * viewer. Then it drives each panel alone against TRecordingHost, which logs every host call as
 * one line of text so a case can compare the exact sequence. PanelBook::open must run before
 * make(), make() marks the new panel active, and run() clears the log before editTofindChange so
 * only the search's own calls are compared.
 */
#include "app/search/searchpanel.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTreeView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/bookwindow/bookwindow.h"
#include "app/bookwindow/contentstree.h"
#include "app/common/booksettings.h"
#include "app/search/searchpanelhost.h"
#include "app/search/searchpanelrules.h"
#include "engine/multilingual.h"
#include "engine/search.h"
#include "engine/srcpack.h"
#include "engine/vdb.h"
#include "render/textformatter.h"
#include "render/textviewer.h"
#include "tests/app/appfixture.h"
#include "tests/support/bookmaker.h"
#include "tests/support/samples.h"
#include "tests/support/tagwriter.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

using test::TAppFixture;

// A full-text scheme first, then one without a spec.
const std::vector<std::u16string> kSearchBook = {
    u"<TREE n=\"目錄\" s=\"*\" t=\"卷,篇.\" />",
    u"<TREE n=\"篇目\" t=\"篇.\" />",
    u"<卷 t=\"卷一\">卷一",
    u"<篇 t=\"學而\">學而時習之</篇>",
    u"<篇 t=\"為政\">為政以德</篇>",
    u"</卷><卷 t=\"卷二\">卷二",
    u"<篇 t=\"八佾\">八佾舞於庭，學而</篇></卷>",
};

// Call open() first: it writes kSearchBook to s.vdb, opens it in a desktop window and stores the
// window in window_, which box() and fulltext() dereference.
class SearchPanel : public TAppFixture {
 protected:
  TfrmData& open() {
    makeDesktop();
    bookwriter::BookOptions options;
    options.title = u"Search Book";
    bookwriter::makeBook(kSearchBook, options).writeTo(book("s.vdb"));
    window_ = desktop().OpenBookWindow(book("s.vdb"), QString());
    EXPECT_NE(window_, nullptr);
    return *window_;
  }
  // The query box is shared by the window's panels and is found by its object name.
  QComboBox& box() const { return *window_->findChild<QComboBox*>(QStringLiteral("edittofind")); }
  TfrmFulltext& fulltext() const {
    auto* panel = window_->findChild<TfrmFulltext*>(QStringLiteral("thepanel1"));
    EXPECT_NE(panel, nullptr);
    return *panel;
  }

  TfrmData* window_ = nullptr;
};

TEST_F(SearchPanel, EachSchemePageGetsAPanelNamedAfterItsPageChosenByTheSpec) {
  TfrmData& window = open();
  TfrmFulltext& first = fulltext();
  ASSERT_NE(first.scheme(), nullptr);
  EXPECT_EQ(first.scheme()->mode, TSearchScheme::kByCount);
  EXPECT_EQ(window.Search().ActivePanel(), &first);
  // The second TREE line has no s attribute, so its page gets a TFrmNull panel, which stays
  // hidden.
  auto* second = window.findChild<TFrmNull*>(QStringLiteral("thepanel2"));
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->isHidden());
}

TEST_F(SearchPanel, TypingAQueryReportsTheHitsAndTheTimeInTheCaption) {
  TfrmData& window = open();
  box().setEditText(QStringLiteral("學而"));
  const TSearch& search = *fulltext().search();
  // 學而 occurs once in 學而時習之 and once at the end of 八佾舞於庭，學而, giving 2 hits.
  ASSERT_EQ(search.count(), 2);
  const std::u16string outcome = HitOutcome(2, TranslateStr(u"found_hits"), TranslateStr(u"not_found"));
  EXPECT_EQ(window.Search().StatusText().toStdU16String(), outcome);
  // The title, two spaces, the seconds with exactly seven decimals, the translated seconds word, a
  // space and the hit outcome; both texts are escaped so their characters match literally.
  const QRegularExpression caption(
      QStringLiteral("^Search Book  \\d+\\.\\d{7}%1 %2$")
          .arg(QRegularExpression::escape(QString::fromStdU16String(TranslateStr(u"seconds"))),
               QRegularExpression::escape(QString::fromStdU16String(outcome))));
  EXPECT_TRUE(caption.match(window.windowTitle()).hasMatch()) << window.windowTitle().toStdString();

  // A cleared search leaves the bare title.
  box().setEditText(QString());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Search Book"));
}

TEST_F(SearchPanel, TextFromAViewerReplacesOrIsAppendedToTheQueryAndRunsIt) {
  open();
  TfrmFulltext& panel = fulltext();
  // The full-text panel's append joins the text with no separator, so 學 then 而 gives 學而, and the
  // search runs with its 2 hits.
  panel.replacetofind(u"學");
  EXPECT_EQ(box().currentText(), QStringLiteral("學"));
  panel.appendtofind(u"而");
  EXPECT_EQ(box().currentText(), QStringLiteral("學而"));
  EXPECT_EQ(panel.search()->count(), 2);
}

TEST_F(SearchPanel, TheDistanceRunsTheSearchAgainOnlyWhenItChanges) {
  open();
  TfrmFulltext& panel = fulltext();
  box().setEditText(QStringLiteral("學而"));
  const TSearch& search = *panel.search();
  const std::int32_t runs = search.searchcounter();

  QScrollBar& sbDistance = test::child<QScrollBar>(panel, QStringLiteral("sbDistance"));
  QLineEdit& editDistance = test::child<QLineEdit>(panel, QStringLiteral("editDistance"));
  // Setting the scroll bar to the distance it already has emits no valueChanged, so the run
  // counter must stay the same.
  sbDistance.setValue(search.distance());
  EXPECT_EQ(search.searchcounter(), runs);

  // A new value starts exactly one more run and sets both distance and wildcardgap, and the edit
  // box mirrors it.
  sbDistance.setValue(5);
  EXPECT_EQ(search.searchcounter(), runs + 1);
  EXPECT_EQ(search.distance(), 5);
  EXPECT_EQ(search.wildcardgap(), 5);
  EXPECT_EQ(editDistance.text(), QStringLiteral("5"));

  // A typed distance moves the scroll bar when it is a number and is ignored otherwise.
  editDistance.setText(QStringLiteral("07"));
  // setText does not emit textEdited, so the test emits it as a person's typing would; "07" moves
  // the bar to 7 and the edit is rewritten as "7".
  emit editDistance.textEdited(editDistance.text());
  EXPECT_EQ(sbDistance.value(), 7);
  EXPECT_EQ(editDistance.text(), QStringLiteral("7"));
  // Text that is not a number leaves the bar at 7.
  editDistance.setText(QStringLiteral("x"));
  emit editDistance.textEdited(editDistance.text());
  EXPECT_EQ(sbDistance.value(), 7);
}

// A page of each kind: full text, a dictionary, topics, tokens and a key.
const std::vector<std::u16string> kEveryKindBook = {
    u"<TREE n=\"目錄\" s=\"*\" t=\"卷.\"/><TREE n=\"詞典\" s=\"$詞條\"/><TREE n=\"地名\" s=\"^地名\"/>"
    u"<TREE n=\"詞\" s=\"~\"/><TREE n=\"頁\" s=\"PN.id\"/>",
    u"<卷 t=\"卷一\">卷一 abc",
    u"<詞條 t=\"明月\">明月</詞條>",
    u"<PN id=\"p1\">甲</PN></卷>",
    u"<卷 t=\"卷二\">卷二",
    u"乙",
    u"<PN id=\"p2\">丙</PN></卷>",
    u"",
};

// The reader's English texts for as long as it lives.
struct TEnglish {
  // Language 0 is the English list, matching the english index used below.
  TEnglish() {
    LoadLanguages(u"lang_en.ini", SORVANE_RESOURCES_DIR, SORVANE_RESOURCES_DIR);
    SelectLanguage(0);
  }
  ~TEnglish() { FreeLanguages(); }
};

class EveryPanel : public TAppFixture {
 protected:
  // The match types show the language's captions.
  TEnglish english_;

  TfrmData& open() {
    makeDesktop();
    bookwriter::BookWriter writer = bookwriter::makeBook(kEveryKindBook, {});
    writer.addSection(u"topics",
                      bookwriter::directoryImage({{u"地名", bookwriter::topicTable({{u"長安", {1}}})}}));
    writer.writeTo(book("e.vdb"));
    window_ = desktop().OpenBookWindow(book("e.vdb"), QString());
    EXPECT_NE(window_, nullptr);
    return *window_;
  }
  template <class Panel>
  Panel* panel(int page) const {
    // findChild also checks the type, so asking for the wrong panel class gives nullptr.
    return window_->findChild<Panel*>(QStringLiteral("thepanel%1").arg(page));
  }

  TfrmData* window_ = nullptr;
};

TEST_F(EveryPanel, EachKindOfSchemeGetsItsPanelAndTheListPanelsKeepTheirMatchTypes) {
  TfrmData& window = open();
  EXPECT_NE(panel<TfrmFulltext>(1), nullptr);
  EXPECT_NE(panel<TFrmKey>(5), nullptr);
  TfrmDict* dictionary = panel<TfrmDict>(2);
  TFrmTopic* topics = panel<TFrmTopic>(3);
  TFrmToken* tokens = panel<TFrmToken>(4);
  ASSERT_TRUE(dictionary && topics && tokens);
  dictionary->setMatchType(2);
  topics->setMatchType(3);
  tokens->setMatchType(1);

  // The test expects SaveSettings to return an empty result when saving works.
  ASSERT_TRUE(window.SaveSettings().empty());
  // The book's settings sit in a file named after the book path plus ".ini", with one section per
  // panel name; the full-text panel writes no matchtype.
  const TMemIniFile ini(std::filesystem::path(book("e.vdb").string() + ".ini"));
  EXPECT_EQ(ini.ReadInteger(u"thepanel2", u"matchtype", -1), 2);
  EXPECT_EQ(ini.ReadInteger(u"thepanel3", u"matchtype", -1), 3);
  EXPECT_EQ(ini.ReadInteger(u"thepanel4", u"matchtype", -1), 1);
  EXPECT_FALSE(ini.ValueExists(u"thepanel1", u"matchtype"));

  // After reopening the book, the panels are looked up again instead of reusing the earlier
  // pointers, and each keeps its saved type.
  ASSERT_TRUE(window.OpenBook(book("e.vdb")));
  EXPECT_EQ(panel<TfrmDict>(2)->matchType(), 2);
  EXPECT_EQ(panel<TFrmTopic>(3)->matchType(), 3);
  EXPECT_EQ(panel<TFrmToken>(4)->matchType(), 1);
  EXPECT_EQ(panel<TfrmDict>(2)->matchTypeGroup().itemIndex(), 2);
}

// Every page's panel fits a left pane of its default width, in either language; the match types are shown
// whole, also when the window first showed them in a language with shorter names.
TEST_F(EveryPanel, EveryPanelFitsTheDefaultPaneAndTheMatchTypesShowWhole) {
  // A second book, flagged as a dictionary, gives the window the dictionary bar whose
  // DictMatchType list is checked below.
  bookwriter::BookOptions dictionary;
  dictionary.identifier = "d";
  dictionary.title = u"字典";
  dictionary.dictionary = true;
  bookwriter::makeBook({u"<TREE s=\"$詞條\" n=\"詞條\" />", u"<詞條 t=\"學\">學 learn</詞條>"}, dictionary)
      .writeTo(book("d.vdb"));
  const int chinese = 1, english = 0;
  ASSERT_EQ(LanguageName(chinese), "繁體中文");
  // Chinese is selected before the window opens, so the lists are first laid out with its
  // captions.
  SelectLanguage(chinese);
  TfrmData& window = open();
  auto* pane = window.findChild<QWidget*>(QStringLiteral("treePanel"));
  auto* dictionaryTypes = window.findChild<QComboBox*>(QStringLiteral("DictMatchType"));
  ASSERT_TRUE(pane && dictionaryTypes);
  // Whether a list is as wide as one that shows its longest item whole.
  const auto fitsWhole = [](const QComboBox& list) {
    // An unshown list with the same font and items that sizes itself to its contents; its size
    // hint is the width that shows the longest item whole.
    QComboBox whole;
    whole.setFont(list.font());
    whole.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (int i = 0; i < list.count(); ++i) whole.addItem(list.itemText(i));
    return list.width() >= whole.sizeHint().width();
  };
  // The dictionary bar first, while it shows: a page's search may bring another refer tab forward.
  for (const int language : {chinese, english}) {
    SCOPED_TRACE(LanguageName(language));
    desktop().LanguageClick(language);
    ASSERT_TRUE(dictionaryTypes->isVisible());
    // The list may be resized only after later events, so the check is polled until it holds.
    EXPECT_TRUE(test::waitUntil([&] { return fitsWhole(*dictionaryTypes); }));
  }
  for (const int language : {chinese, english}) {
    SCOPED_TRACE(LanguageName(language));
    desktop().LanguageClick(language);
    for (int page = 0; page < window.Pages()->count(); ++page) {
      SCOPED_TRACE(page);
      // processEvents lets the new page's layout settle before the pane's width and minimum size
      // are compared with the default tree width.
      window.Pages()->setCurrentIndex(page);
      QCoreApplication::processEvents();
      EXPECT_EQ(pane->width(), TBookViewSettings{}.treewidth);
      EXPECT_LE(pane->layout()->minimumSize().width(), pane->width());
      // Only panels with a match-type list are checked for whole captions.
      if (auto* matchPanel = qobject_cast<TFrmMatchSearch*>(window.Search().ActivePanel())) {
        EXPECT_TRUE(fitsWhole(*matchPanel->matchTypeGroup().list()));
      }
    }
  }
}

TEST_F(EveryPanel, TheKeyPanelMovesTheMainViewerWithinAndAfterThePartItShows) {
  TfrmData& window = open();
  // Index 4 is the fifth page, the key page, whose panel is thepanel5.
  window.Pages()->setCurrentIndex(4);
  TFrmKey& key = *panel<TFrmKey>(5);
  TSorvaneDB& db = *window.Db();
  const auto topOf = [&](std::u16string_view id) {
    return std::max(1, db.text().linebyvoff(db.resolvetagref(db.findbyattr(u"id", id, 0))) - 1);
  };
  QComboBox& keyBox = test::child<QComboBox>(key, QStringLiteral("editTofind"));
  QPushButton& go = test::child<QPushButton>(key, QStringLiteral("btnGo"));
  keyBox.setEditText(QStringLiteral("p2"));
  go.click();
  EXPECT_EQ(window.Viewer()->topline(), topOf(u"p2"));
  // The viewer now shows the second volume: a key of the first is not looked for.
  keyBox.setEditText(QStringLiteral("p1"));
  go.click();
  // The viewer stays where p2 put it.
  EXPECT_EQ(window.Viewer()->topline(), topOf(u"p2"));
}

TEST_F(EveryPanel, OnATreePageTheFirstResultIsTheFirstNodeAndTheTreeKeepsItsNodes) {
  TfrmData& window = open();
  TSearchPanelHost& host = window.Search();
  TfrmFulltext& fulltext = *panel<TfrmFulltext>(1);
  window.Viewer()->goline(5, true);
  host.SetResultCount(fulltext, 1);
  // The tree page lists one node per 卷, so the two volumes give 2 rows.
  ASSERT_EQ(window.Search().ActiveTreeModel()->rowCount(), 2);
  host.ShowFirstResult(fulltext);
  EXPECT_EQ(window.Search().ActiveTree()->currentIndex().row(), 0);
  // The first volume opens at its first line.
  EXPECT_EQ(window.Viewer()->topline(), 1);
}

// The sample library's dictionary book (scripts/samplelib.sh).
TEST_F(SearchPanel, TheDictionaryPanelFindsAHeadwordOfTheSampleDictionary) {
  const std::filesystem::path sample = test::sampleLibrary() / "cedict.vdb";
  SORVANE_NEEDS_SAMPLE(sample);
  // A copy, so that its settings file is written here.
  std::filesystem::copy_file(sample, book("cedict.vdb"));
  makeDesktop();
  window_ = desktop().OpenBookWindow(book("cedict.vdb"), QString());
  ASSERT_NE(window_, nullptr);
  auto* dictionary = window_->findChild<TfrmDict*>(QStringLiteral("thepanel1"));
  ASSERT_NE(dictionary, nullptr);
  ASSERT_EQ(window_->Search().ActivePanel(), dictionary);
  TSorvaneDB& db = *window_->Db();
  // Reads each result's tag caption, in result order.
  const auto headwords = [&] {
    std::vector<QString> found;
    for (std::int32_t i = 0; i < dictionary->scheme()->results.getcount(); ++i)
      found.push_back(QString::fromStdU16String(db.tagcaption(dictionary->scheme()->results.get(i), 0, 0)));
    return found;
  };
  // With the default type, every result's headword starts with the query, and 明月 itself is among
  // them.
  box().setEditText(QStringLiteral("明月"));
  const std::vector<QString> starting = headwords();
  ASSERT_FALSE(starting.empty());
  EXPECT_NE(std::find(starting.begin(), starting.end(), QStringLiteral("明月")), starting.end());
  for (const QString& headword : starting)
    EXPECT_TRUE(headword.startsWith(QStringLiteral("明月"))) << headword.toStdString();
  // Type 3 keeps only the exact headword; editTofindChange runs the search again with the new
  // type.
  dictionary->setMatchType(3);
  dictionary->editTofindChange();
  EXPECT_EQ(headwords(), std::vector<QString>{QStringLiteral("明月")});
  // Full text: the entries whose text holds it, the hits counted.
  dictionary->setMatchType(4);
  dictionary->editTofindChange();
  EXPECT_GT(dictionary->search()->count(), 0);
  EXPECT_GT(dictionary->scheme()->results.getcount(), 0);
}

// ---- The panels over a recording host: no window, no desktop ----

std::string Utf8(std::u16string_view text) {
  // Converts through QString so that traces and expected values can be plain UTF-8 strings.
  return QString::fromStdU16String(std::u16string(text)).toStdString();
}

// What a panel asked of its window, one line per call; the main viewer's place as the line it would show.
class TRecordingHost final : public TSearchPanelHost {
 public:
  TSorvaneDB* Db() const override { return book; }
  // Runs the search at once, so every call is logged before the panel's method returns.
  void RunSearch(const std::function<void()>& run) override { run(); }
  void SearchFinished(bool resetRows) override {
    calls.push_back(resetRows ? "finished" : "finished, rows kept");
  }
  void ResetView() override { calls.push_back("reset view"); }
  void UnlockViewer2() override { calls.push_back("unlock viewer2"); }
  TFrmSearch* ActivePanel() const override { return active; }
  // Set by each case as the outermost ancestor of the viewer's page; 0 means none.
  std::int32_t MainAncestor() const override { return ancestor; }
  void GoDocNode(std::int32_t ref) override {
    // Logs the line number of the node's text offset, so a case can expect "line N".
    calls.push_back("line " + std::to_string(book->text().linebyvoff(book->resolvetagref(ref))));
  }
  void RefreshMainViewer() override { calls.push_back("refresh viewer"); }
  void SetResultCount(const TFrmSearch&, std::int32_t count) override {
    calls.push_back("results " + std::to_string(count));
  }
  void ShowFirstResult(const TFrmSearch&) override { calls.push_back("show first"); }

  TSorvaneDB* book = nullptr;
  TFrmSearch* active = nullptr;
  std::int32_t ancestor = 0;
  std::vector<std::string> calls;
};

// A small book with its schemes, a recording host and the shared search box.
class PanelBook : public ::testing::Test {
 protected:
  void open(const std::vector<std::u16string>& lines,
            const std::function<void(bookwriter::BookWriter&)>& extra = nullptr) {
    // extra, when given, can add sections before the book is written to the temporary folder.
    bookwriter::BookWriter writer = bookwriter::makeBook(lines, {});
    if (extra) extra(writer);
    writer.writeTo(folder_ / "panel.vdb");
    book_ = TSorvaneDB::Create(folder_ / "panel.vdb");
    formatter_ = std::make_unique<TTextFormatter>(*book_);
    // The host reads the book through this pointer, so book_ must outlive every panel and host
    // call.
    host.book = book_.get();
    // Queries are set with setEditText, which needs an editable box.
    box.setEditable(true);
  }
  // A panel of the window's kind for scheme i, made active.
  template <class Panel, class... Args>
  std::unique_ptr<Panel> make(std::int32_t i, Args&&... args) {
    // Scheme i is zero-based. languagechanged fills the match-type captions, and the panel becomes
    // the host's active one until a test says otherwise.
    auto panel = std::make_unique<Panel>(host, std::forward<Args>(args)...);
    panel->setScheme(formatter_->treescheme(i));
    EXPECT_NE(panel->scheme(), nullptr);
    panel->languagechanged();
    host.active = panel.get();
    return panel;
  }
  // Types the query into the box and runs the panel's search as the window does when the box changes.
  void run(TFrmSearch& panel, std::u16string_view query) {
    box.setEditText(QString::fromStdU16String(std::u16string(query)));
    // The log is cleared after the text is set, so only what editTofindChange asked for is
    // compared.
    host.calls.clear();
    panel.editTofindChange();
  }
  TSorvaneDB& book() const { return *book_; }

  TRecordingHost host;
  QComboBox box;

 private:
  test::TempFolder folder_;
  std::unique_ptr<TSorvaneDB> book_;
  std::unique_ptr<TTextFormatter> formatter_;
};

// The match types offer the language's captions.
class EnglishPanelBook : public PanelBook {
 protected:
  TEnglish english_;
};

// Four entries; the hits of 月 in them: 2, 0, 1 and 3. Each text begins before the first 月, so that no hit
// sits at an entry's own start.
const std::vector<std::u16string> kDictionaryBook = {
    u"<TREE n=\"詞典\" s=\"$詞條\"/><TREE n=\"目錄\" s=\"*\" t=\"詞條.\"/>",
    u"<詞條 t=\"明月\">詞明月　月光照</詞條>",
    u"<詞條 t=\"明天\">詞明天　晨</詞條>",
    u"<詞條 t=\"光明\">詞光明　月</詞條>",
    u"<詞條 t=\"月光\">詞月光　月月</詞條>",
    u"",
};

class DictionaryPanel : public EnglishPanelBook {};

TEST_F(DictionaryPanel, ListsTheEntriesByHeadwordOrByHitsOfTheFullText) {
  open(kDictionaryBook);
  // Scheme 0 is the dictionary page; the panel takes the shared box.
  const auto panel = make<TfrmDict>(0, &box, nullptr);
  struct Case {
    std::u16string_view query;
    std::int32_t matchType;
    std::vector<std::string> entries;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> headwordCalls2 = {"finished", "results 2", "show first"};
  // With 明, type 0 gives headwords starting with it (明月, 明天), type 1 those containing it, type 2
  // those ending with it (光明), and type 3 exact ones. No result means no "show first". For 月 by
  // full text, hits 2, 0, 1 and 3 give 明月, 光明, 月光 in book order, and 月光(3), 明月(2), 光明(1) by hit
  // count.
  const Case cases[] = {
      {u"明", 0, {"明月", "明天"}, headwordCalls2},
      {u"明", 1, {"明月", "明天", "光明"}, {"finished", "results 3", "show first"}},
      {u"明", 2, {"光明"}, {"finished", "results 1", "show first"}},
      {u"明", 3, {}, {"finished", "results 0"}},
      {u"明月", 3, {"明月"}, {"finished", "results 1", "show first"}},
      // An empty query lists every entry.
      {u"", 0, {"明月", "明天", "光明", "月光"}, {"finished", "results 4", "show first"}},
      // Full text: the entries holding hits, in book order, then most hits first; the viewer marks them.
      {u"月", 4, {"明月", "光明", "月光"}, {"refresh viewer", "finished", "results 3", "show first"}},
      {u"月", 5, {"月光", "明月", "光明"}, {"refresh viewer", "finished", "results 3", "show first"}},
      {u"晨月", 5, {}, {"refresh viewer", "finished", "results 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.query) + " type " + std::to_string(c.matchType));
    panel->setMatchType(c.matchType);
    run(*panel, c.query);
    std::vector<std::string> entries;
    for (std::int32_t i = 0; i < panel->scheme()->results.getcount(); ++i)
      entries.push_back(Utf8(book().tagcaption(panel->scheme()->results.get(i), 0, 0)));
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(host.calls, c.calls);
    // Only the full-text types leave hits for the viewers to mark.
    EXPECT_EQ(panel->search()->hasterms(), c.matchType >= 4);
  }
}

TEST_F(DictionaryPanel, AnInactivePanelListsWithoutShowingAnEntry) {
  open(kDictionaryBook);
  const auto panel = make<TfrmDict>(0, &box, nullptr);
  // With no active panel the host gets no "show first", though the results are still counted.
  host.active = nullptr;
  run(*panel, u"明");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"finished", "results 2"}));
}

TEST_F(DictionaryPanel, TextFromAViewerIsAnotherWordOfTheQuery) {
  open(kDictionaryBook);
  const auto panel = make<TfrmDict>(0, &box, nullptr);
  struct Case {
    std::u16string_view before, appended, after;
  };
  // A space goes between the old query and the new word only when the box already holds text.
  const Case cases[] = {{u"a", u"b", u"a b"}, {u"", u"b", u"b"}, {u"明", u"月", u"明 月"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.before) + "+" + Utf8(c.appended));
    box.setEditText(QString::fromStdU16String(std::u16string(c.before)));
    host.calls.clear();
    panel->appendtofind(c.appended);
    EXPECT_EQ(box.currentText().toStdU16String(), c.after);
    // Appending also runs the search again.
    EXPECT_EQ(host.calls.front(), "finished");
  }
  panel->setMatchType(3);
  // With the exact type, replacing the query with 明月 leaves exactly one entry.
  panel->replacetofind(u"明月");
  EXPECT_EQ(box.currentText(), QStringLiteral("明月"));
  EXPECT_EQ(panel->scheme()->results.getcount(), 1);
}

TEST_F(DictionaryPanel, ChoosingAMatchTypeRunsTheSearchAgain) {
  open(kDictionaryBook);
  const auto panel = make<TfrmDict>(0, &box, nullptr);
  // Six types, captioned from the English texts.
  ASSERT_EQ(panel->matchTypeGroup().count(), 6);
  EXPECT_EQ(panel->matchTypeGroup().title(), QStringLiteral("Match"));
  box.setEditText(QStringLiteral("明"));
  host.calls.clear();
  // A person picks the third type from the list.
  panel->matchTypeGroup().list()->setCurrentIndex(2);
  // setCurrentIndex does not emit activated, so the test emits it as a click would.
  emit panel->matchTypeGroup().list()->activated(2);
  EXPECT_EQ(panel->matchType(), 2);
  EXPECT_EQ(panel->scheme()->results.getcount(), 1);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"finished", "results 1", "show first"}));
  // A new language keeps the chosen type.
  panel->languagechanged();
  EXPECT_EQ(panel->matchTypeGroup().itemIndex(), 2);
}

// Keys "p1" in both volumes, "p2" in the first only; the second scheme names the attribute alone.
const std::vector<std::u16string> kKeyBook = {
    u"<TREE n=\"頁\" s=\"PN.id\"/><TREE n=\"鍵\" s=\"id\"/>",
    u"<卷 t=\"卷一\">卷一",
    u"<PN id=\"p1\">甲</PN>",
    u"<PN id=\"p2\">乙</PN></卷>",
    u"<卷 t=\"卷二\">卷二",
    u"<PN id=\"p1\">丙</PN>",
    u"<PN id=\"p3\">丁</PN></卷>",
    u"",
};

TEST_F(PanelBook, TheKeyPanelGoesToTheKeyAfterTheStartOfTheViewersOutermostPart) {
  open(kKeyBook);
  struct Case {
    std::int32_t scheme;
    std::u16string_view key;
    std::int32_t volume;  // the outermost ancestor of the viewer's page; 0 for none
    std::vector<std::string> calls;
  };
  // The expected lines count 卷一's line as 1: p1 at 2, p2 at 3, 卷二 at 4, p1 at 5, p3 at 6. With the
  // second volume as ancestor, p1 is found at 5, not 2, and p2 lies before it, so nothing moves.
  const Case cases[] = {
      {0, u"p1", 0, {"line 2"}},
      {0, u"p2", 0, {"line 3"}},
      {0, u"p1", 2, {"line 5"}},
      {0, u"p3", 2, {"line 6"}},
      {1, u"p3", 1, {"line 6"}},
      // Before the viewer's part, missing, or nothing typed: the viewer stays.
      {0, u"p2", 2, {}},
      {0, u"p9", 0, {}},
      {0, u"", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.scheme) + " " + Utf8(c.key) + " after volume " + std::to_string(c.volume));
    // A fresh panel for each case, since the scheme changes.
    const auto panel = make<TFrmKey>(c.scheme, nullptr);
    // tagref gives the n-th 卷, taken here as the viewer's outermost ancestor.
    host.ancestor = c.volume > 0 ? book().tagref(u"卷", c.volume) : 0;
    test::child<QComboBox>(*panel, QStringLiteral("editTofind"))
        .setEditText(QString::fromStdU16String(std::u16string(c.key)));
    host.calls.clear();
    test::child<QPushButton>(*panel, QStringLiteral("btnGo")).click();
    EXPECT_EQ(host.calls, c.calls);
  }
}

TEST_F(PanelBook, TheKeyPanelKeepsEachKeyTypedOnceAndEnterGoesToo) {
  open(kKeyBook);
  const auto panel = make<TFrmKey>(0, nullptr);
  QComboBox& keyBox = test::child<QComboBox>(*panel, QStringLiteral("editTofind"));
  for (const char16_t* key : {u"p2", u"p1", u"p2", u""}) {
    keyBox.setEditText(QString::fromStdU16String(key));
    test::child<QPushButton>(*panel, QStringLiteral("btnGo")).click();
  }
  // p2, p1, p2 and an empty key leave two items in first-typed order: a repeated key is not added
  // again, and an empty one is not kept.
  ASSERT_EQ(keyBox.count(), 2);
  EXPECT_EQ(keyBox.itemText(0), QStringLiteral("p2"));
  EXPECT_EQ(keyBox.itemText(1), QStringLiteral("p1"));
  keyBox.setEditText(QStringLiteral("p1"));
  host.calls.clear();
  // Pressing Enter in the box goes to the key just as the button does.
  emit keyBox.lineEdit()->returnPressed();
  EXPECT_EQ(host.calls, std::vector<std::string>{"line 2"});
  // The root button asks the host to reset the view.
  test::child<QPushButton>(*panel, QStringLiteral("btnRoot")).click();
  EXPECT_EQ(host.calls.back(), "reset view");
}

// Five topics in name order; each stands for the book's one line.
const std::vector<std::u16string> kTopicNames = {u"山東", u"山西", u"東山", u"江西", u"西山"};

class TopicPanel : public EnglishPanelBook {
 protected:
  void openTopics() {
    // One line of text, 甲乙; the 地名 table maps each of the five names to that line.
    open({u"<TREE n=\"地名\" s=\"^地名\"/>", u"甲乙", u""}, [](bookwriter::BookWriter& writer) {
      std::vector<std::pair<std::u16string, std::vector<std::uint32_t>>> topics;
      for (const std::u16string& name : kTopicNames) topics.push_back({name, {1}});
      writer.addSection(u"topics", bookwriter::directoryImage({{u"地名", bookwriter::topicTable(topics)}}));
    });
  }
};

TEST_F(TopicPanel, ListsTheTopicsWhoseNamesMatch) {
  openTopics();
  const auto panel = make<TFrmTopic>(0, &box, nullptr);
  struct Case {
    std::u16string_view query;
    std::int32_t matchType;
    std::vector<std::string> topics;
  };
  // 山 with type 0 gives names starting with it, type 1 names containing it, type 2 names ending
  // with it and type 3 the exact name. An empty query gives all five, and 北 gives none.
  const Case cases[] = {
      {u"山", 0, {"山東", "山西"}},
      {u"山", 1, {"山東", "山西", "東山", "西山"}},
      {u"山", 2, {"東山", "西山"}},
      {u"山東", 3, {"山東"}},
      {u"", 0, {"山東", "山西", "東山", "江西", "西山"}},
      {u"北", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.query) + " type " + std::to_string(c.matchType));
    panel->setMatchType(c.matchType);
    run(*panel, c.query);
    std::vector<std::string> topics;
    for (std::int32_t i = 0; i < panel->scheme()->results.getcount(); ++i)
      topics.push_back(Utf8(panel->search()->topictable.getname(panel->scheme()->results.get(i))));
    EXPECT_EQ(topics, c.topics);
    // "show first" follows the count only when something was found.
    std::vector<std::string> calls = {"finished", "results " + std::to_string(c.topics.size())};
    if (!c.topics.empty()) calls.push_back("show first");
    EXPECT_EQ(host.calls, calls);
  }
}

TEST_F(TopicPanel, NeverOffersMoreThanFourMatchTypes) {
  openTopics();
  const auto panel = make<TFrmTopic>(0, &box, nullptr);
  // The language lists six.
  EXPECT_EQ(panel->matchTypeGroup().count(), 4);
  // A type beyond the four is clamped to the last, 3, both in the panel and in the list.
  panel->setMatchType(5);
  EXPECT_EQ(panel->matchType(), 3);
  EXPECT_EQ(panel->matchTypeGroup().itemIndex(), 3);
}

// Latin tokens; the token table holds them in name order after its first item (never listed), 0: ab abc abd
// cab xab.
class TokenPanel : public EnglishPanelBook {};

TEST_F(TokenPanel, ListsTheTokensThatMatchAndTakesTextFromTheViewers) {
  // The tokens are ab, abc, abd, cab and xab; type 0 gives prefixes, type 1 containment, type 2
  // suffixes and type 3 the exact ab.
  open({u"<TREE n=\"詞\" s=\"~\"/>", u"0 abc cab abd xab ab 甲", u""});
  const auto panel = make<TFrmToken>(0, &box, nullptr);
  const auto tokens = [&] {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < panel->scheme()->results.getcount(); ++i)
      names.push_back(Utf8(book().tokens().getname(panel->scheme()->results.get(i))));
    return names;
  };
  struct Case {
    std::u16string_view query;
    std::int32_t matchType;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {u"ab", 0, {"ab", "abc", "abd"}},
      {u"ab", 1, {"ab", "abc", "abd", "cab", "xab"}},
      {u"ab", 2, {"ab", "cab", "xab"}},
      {u"ab", 3, {"ab"}},
      {u"zz", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.query) + " type " + std::to_string(c.matchType));
    panel->setMatchType(c.matchType);
    run(*panel, c.query);
    EXPECT_EQ(tokens(), c.tokens);
    // The token list is not opened at its first token.
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"finished", "results " + std::to_string(c.tokens.size())}));
  }
  panel->setMatchType(0);
  // The token panel joins appended text with no space, so ab plus d gives abd, and type 0 then
  // finds abd alone.
  panel->replacetofind(u"ab");
  panel->appendtofind(u"d");
  EXPECT_EQ(box.currentText(), QStringLiteral("abd"));
  EXPECT_EQ(tokens(), std::vector<std::string>{"abd"});
  host.calls.clear();
  // Running the same query again reports a finished search once more.
  panel->rerunsearch();
  EXPECT_EQ(host.calls.front(), "finished");
}

}  // namespace
}  // namespace sorvane
