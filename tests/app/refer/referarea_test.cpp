// The text area of a book window in a real window: the refer tabs, the second viewer and the dictionary.
#include "app/refer/referarea.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTreeView>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/bookwindow/bookwindow.h"
#include "app/bookwindow/contentstree.h"
#include "app/search/searchpanel.h"
#include "engine/inifile.h"
#include "engine/search.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "engine/vdbpool.h"
#include "render/textformatter.h"
#include "render/textviewer.h"
#include "tests/app/appfixture.h"
#include "tests/support/bookmaker.h"

namespace sorvane {
namespace {

using test::keyAction;
using test::TAppFixture;

// The window's book: a chapter with links to a place far down another book and to its own third chapter.
std::vector<std::u16string> mainBook() {
  std::vector<std::u16string> lines = {
      u"<TREE n=\"目錄\" s=\"*\" t=\"篇.\" />",
      u"<篇 t=\"學而\"><PN id=p1>學而時習之<LINK i=\"other?o2\">見乙</LINK><LINK i=\"p3\">見三</LINK>",
  };
  for (int i = 0; i < 40; ++i) lines.push_back(u"譬如北辰");
  lines.push_back(u"</篇><篇 t=\"八佾\"><PN id=p3>八佾舞於庭，學而</篇>");
  for (int i = 0; i < 40; ++i) lines.push_back(u"居之");
  return lines;
}

std::vector<std::u16string> otherBook() {
  std::vector<std::u16string> lines = {u"<PN id=o1>乙書第一"};
  for (int i = 0; i < 40; ++i) lines.push_back(u"乙書");
  lines.push_back(u"<PN id=o2>乙書第二");
  for (int i = 0; i < 40; ++i) lines.push_back(u"乙書");
  return lines;
}

std::vector<std::u16string> dictionaryBook(std::u16string_view name) {
  return {u"<TREE s=\"$詞條\" n=\"詞條\" />", u"<詞條 t=\"學\">學 " + std::u16string(name) + u" learn</詞條>",
          u"<詞條 t=\"學而\">學而 study</詞條>", u"<詞條 t=\"時\">時 time</詞條>"};
}

// The line a link target's viewer shows at its top: one line of context above it.
std::int32_t topFor(TSorvaneDB& db, std::u16string_view id) {
  return std::max(1, db.text().linebyvoff(db.resolvetagref(db.findid(id))) - 1);
}

// The page's link whose target is `target`; -1 when the page has none.
int linkTo(const TTextViewer& viewer, std::u16string_view target) {
  for (int i = 0; i < viewer.linkcount(); ++i) {
    const TTag& tag = viewer.link(i).tag;
    if (tag.count > 0 && tag.attributes[0].value == target) return i;
  }
  return -1;
}

class ReferArea : public TAppFixture {
 protected:
  void writeBooks(int dictionaries) {
    bookwriter::BookOptions options;
    options.identifier = "main";
    options.title = u"Main Book";
    bookwriter::makeBook(mainBook(), options).writeTo(book("main.vdb"));
    options.identifier = "other";
    options.title = u"Other Book";
    bookwriter::makeBook(otherBook(), options).writeTo(book("other.vdb"));
    for (int i = 1; i <= dictionaries; ++i) {
      bookwriter::BookOptions dictionary;
      dictionary.identifier = "d" + std::to_string(i);
      dictionary.title = u"Dictionary " + std::u16string(1, char16_t(u'0' + i));
      dictionary.dictionary = true;
      bookwriter::makeBook(dictionaryBook(dictionary.title), dictionary)
          .writeTo(book(dictionary.identifier + ".vdb"));
    }
  }
  TfrmData* openMain() {
    TfrmData* window = desktop().OpenBookWindow(book("main.vdb"), QString());
    EXPECT_NE(window, nullptr);
    return window;
  }
  static QTabBar* strip(TfrmData& window) { return window.findChild<QTabBar*>(QStringLiteral("tabRefer")); }
  static QComboBox* dictionaryBox(TfrmData& window) {
    return window.findChild<QComboBox*>(QStringLiteral("dicttofind"));
  }
  static const TReferTabs& tabs(TfrmData& window) { return window.referArea()->tabs(); }
  // Follows the main viewer's link to target, as a click on it does.
  static void follow(TfrmData& window, std::u16string_view target) {
    window.Viewer()->goline(1, true);
    const int link = linkTo(*window.Viewer(), target);
    ASSERT_GE(link, 0);
    window.Viewer()->dohyperlink(link);
  }
  // Selects the first place of text in the main viewer.
  static void selectText(TfrmData& window, std::u16string_view text) {
    window.Search().SetFindText(QString::fromStdU16String(std::u16string(text)));
    TSearch& search = *window.Search().ActivePanel()->search();
    search.rewind();
    const std::int32_t start = search.next() + 1;
    window.Search().SetFindText(QString());
    window.Viewer()->goline(1, true);
    window.Viewer()->setselection(start, start + std::int32_t(text.size()));
  }
};

// The dictionary tab is tab 5 with or without a dictionary book: a tab a link opens comes after it and
// closes with F4; without a dictionary the tab is hidden and switching passes it by.
TEST_F(ReferArea, TheDictionaryTabKeepsIndexFiveWithOrWithoutADictionaryBook) {
  for (const bool dictionary : {false, true}) {
    SCOPED_TRACE(dictionary ? "with a dictionary" : "without one");
    writeBooks(dictionary ? 1 : 0);
    makeDesktop();
    TfrmData* window = openMain();
    ASSERT_NE(window, nullptr);
    QTabBar* bar = strip(*window);
    ASSERT_EQ(bar->count(), 6);
    EXPECT_EQ(bar->isTabVisible(TReferTabs::kDictionaryTab), dictionary);
    const int home = dictionary ? TReferTabs::kDictionaryTab : 4;
    EXPECT_EQ(tabs(*window).current(), home);
    EXPECT_EQ(bar->currentIndex(), home);
    EXPECT_EQ(dictionaryBox(*window)->isVisibleTo(window), dictionary);
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("mFindDict"))->isVisible(), dictionary);

    follow(*window, u"p3");
    EXPECT_EQ(window->Viewer2()->book(), window->Db());
    EXPECT_EQ(window->Viewer2()->topline(), topFor(*window->Db(), u"p3"));
    ASSERT_EQ(bar->count(), 7);
    EXPECT_EQ(tabs(*window).current(), 6);
    EXPECT_EQ(bar->currentIndex(), 6);
    keyAction(*window, QKeySequence(Qt::Key_F4))->trigger();
    EXPECT_EQ(bar->count(), 6);
    EXPECT_EQ(tabs(*window).current(), home);

    window->referArea()->SelectTab(4);
    keyAction(*window, QKeySequence(Qt::CTRL | Qt::Key_PageDown))->trigger();
    EXPECT_EQ(tabs(*window).current(), dictionary ? TReferTabs::kDictionaryTab : 0);
    keyAction(*window, QKeySequence(Qt::CTRL | Qt::Key_PageUp))->trigger();
    EXPECT_EQ(tabs(*window).current(), 4);
    shutDown();
    std::filesystem::remove(book("d1.vdb"));
  }
}

TEST_F(ReferArea, FindDictionaryLooksTheSelectionUpUnderTheDictionaryTab) {
  writeBooks(1);
  makeDesktop();
  TfrmData* window = openMain();
  ASSERT_NE(window, nullptr);
  QComboBox* box = dictionaryBox(*window);
  // The match types as the language names them: at the start, anywhere, at the end, the whole headword.
  QComboBox* matchType = window->findChild<QComboBox*>(QStringLiteral("DictMatchType"));
  matchType->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
  matchType->setCurrentIndex(0);
  window->referArea()->SelectTab(0);
  selectText(*window, u"學而");

  // One entry begins with the selection: it is shown, and kept in a tab of its own once.
  for (int press = 0; press < 2; ++press) {
    keyAction(*window, QKeySequence(Qt::CTRL | Qt::Key_D))->trigger();
    EXPECT_EQ(box->currentText(), QStringLiteral("學而"));
    EXPECT_EQ(tabs(*window).current(), TReferTabs::kDictionaryTab);
    TSorvaneDB* dictionary = window->Viewer2()->book();
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(dictionary->filename().filename(), "d1.vdb");
    const std::int32_t entry =
        dictionary->text().linebyvoff(dictionary->resolvetagref(dictionary->tagref(u"詞條", 2)));
    EXPECT_EQ(window->Viewer2()->topline(), std::max(1, entry - 1));
    ASSERT_EQ(tabs(*window).count(), 7);
    EXPECT_EQ(tabs(*window).tab(6).Text, u"學而");
    EXPECT_EQ(tabs(*window).tab(6).Database, dictionary);
    EXPECT_TRUE(box->isVisibleTo(window));
  }

  // Several entries: their list.
  box->setEditText(QStringLiteral("學"));
  EXPECT_EQ(window->Viewer2()->topline(), -1);
  EXPECT_NE(window->Viewer2()->formatter()->slot(0).Text.find(u"dn="), std::u16string::npos);
  EXPECT_EQ(tabs(*window).count(), 7);
  // The whole headword only: one again.
  matchType->setCurrentIndex(3);
  EXPECT_GT(window->Viewer2()->topline(), 0);
  EXPECT_EQ(tabs(*window).count(), 8);
  EXPECT_EQ(tabs(*window).tab(7).Text, u"學");

  // A release inside a short selection of the main viewer looks it up while the dictionary tab is current,
  // and only then.
  TViewerHost& host = window->Viewers();
  box->setEditText(QStringLiteral("時"));
  host.autodict(*window->Viewer());
  EXPECT_EQ(box->currentText(), QStringLiteral("學而"));
  window->referArea()->SelectTab(0);
  {
    const QSignalBlocker quiet(box);
    box->setEditText(QStringLiteral("時"));
  }
  host.autodict(*window->Viewer());
  EXPECT_EQ(box->currentText(), QStringLiteral("時"));
  EXPECT_EQ(tabs(*window).current(), 0);
}

// Choosing another dictionary lets go of the one the look-ups opened before.
TEST_F(ReferArea, ALookUpLetsGoOfTheDictionaryItOpenedBefore) {
  writeBooks(2);
  makeDesktop();
  TfrmData* window = openMain();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->Viewer2()->book()->filename().filename(), "d1.vdb");
  const std::int32_t pooled = pooledcount();
  QComboBox* chooser = window->findChild<QComboBox*>(QStringLiteral("cbDict"));
  ASSERT_EQ(chooser->count(), 2);
  for (const int chosen : {1, 0, 1}) {
    SCOPED_TRACE(chosen);
    chooser->setCurrentIndex(chosen);
    EXPECT_EQ(window->Viewer2()->book()->filename().filename(), chosen == 0 ? "d1.vdb" : "d2.vdb");
    EXPECT_EQ(pooledcount(), pooled);
  }
}

// A second viewer saved too low to read in, or while hidden, opens at half of the text area.
TEST_F(ReferArea, ShowReferOpensTheSecondViewerReadable) {
  writeBooks(0);
  {
    TMemIniFile ini(book("main.vdb.ini"));
    ini.WriteInteger(u"setting", u"textviewerh", 15);
    ini.UpdateFile();
  }
  makeDesktop();
  TfrmData* window = openMain();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(
      test::waitUntil([&] { return window->Viewer2()->isVisible() && window->Viewer2()->height() > 0; }));
  EXPECT_GE(window->Viewer2()->height(), kMinViewerHeight);
  EXPECT_LE(std::abs(window->Viewer()->height() - window->Viewer2()->height()), 4);
  const int shown = window->Viewer2()->height();

  // Hidden when the window closes: the height it had when shown is kept.
  keyAction(*window, QKeySequence(Qt::CTRL | Qt::Key_R))->trigger();
  EXPECT_FALSE(window->Viewer2()->isVisible());
  window->close();
  QCoreApplication::processEvents();
  EXPECT_EQ(TMemIniFile(book("main.vdb.ini")).ReadInteger(u"setting", u"textviewerh", 0), shown);

  window = openMain();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(
      test::waitUntil([&] { return window->Viewer2()->isVisible() && window->Viewer2()->height() > 0; }));
  EXPECT_LE(std::abs(window->Viewer2()->height() - shown), 2);
}

// A search and a link each open a refer tab; every tab gives back the book, lines, lock, kind and hits it
// showed.
TEST_F(ReferArea, RefertabsOpenFromASearchAndALinkAndEachGivesBackItsPlace) {
  writeBooks(0);
  makeDesktop();
  TfrmData* window = openMain();
  ASSERT_NE(window, nullptr);
  TTextViewer& second = *window->Viewer2();
  QTabBar* bar = strip(*window);

  window->Search().SetFindText(QStringLiteral("學而"));
  TSearch* search = window->Search().ActivePanel()->search();
  ASSERT_EQ(search->count(), 2);
  EXPECT_EQ(tabs(*window).current(), TReferTabs::kResultTab);
  EXPECT_EQ(tabs(*window).tab(0).Text, u"學而");
  EXPECT_EQ(second.formatter()->FilterMode(), TTextFormatter::kSearchHits);
  EXPECT_TRUE(second.formatter()->ExcerptMode());
  EXPECT_EQ(second.formatter()->activesearch(), search);
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lblparents2"))->text(), QStringLiteral("2"));

  // Enter in the find box clones the search into a tab of its own, once.
  QLineEdit* findBox = window->findChild<QComboBox*>(QStringLiteral("edittofind"))->lineEdit();
  for (int press = 0; press < 2; ++press) {
    emit findBox->returnPressed();
    ASSERT_EQ(bar->count(), 7);
    EXPECT_EQ(tabs(*window).current(), 6);
    EXPECT_EQ(tabs(*window).tab(6).Kind, TTextFormatter::kSearchHits);
    EXPECT_EQ(tabs(*window).tab(6).Text, u"學而");
    EXPECT_EQ(tabs(*window).tab(6).Database, window->Db());
  }

  // A word handed over from a viewer in place of the query gets a tab of its own as well.
  TViewerHost& host = window->Viewers();
  host.replacetofind(u"八佾");
  ASSERT_EQ(bar->count(), 8);
  EXPECT_EQ(tabs(*window).current(), 7);
  EXPECT_EQ(tabs(*window).tab(7).Text, u"八佾");
  // Entering the tab of an earlier query runs that query again, and the find box shows it.
  bar->setCurrentIndex(6);
  EXPECT_EQ(search->querytext(), u"學而");
  EXPECT_EQ(window->findChild<QComboBox*>(QStringLiteral("edittofind"))->currentText(),
            QStringLiteral("學而"));

  // A link into another book, followed twice: one tab.
  for (int click = 0; click < 2; ++click) {
    follow(*window, u"other?o2");
    ASSERT_NE(second.book(), nullptr);
    EXPECT_EQ(second.book()->filename().filename(), "other.vdb");
    EXPECT_EQ(second.topline(), topFor(*second.book(), u"o2"));
    ASSERT_EQ(bar->count(), 9);
    EXPECT_EQ(tabs(*window).current(), 8);
  }
  TSorvaneDB* other = second.book();
  second.goline(30, true);
  second.LockRange(5, 60);

  bar->setCurrentIndex(0);
  EXPECT_EQ(second.book(), window->Db());
  EXPECT_EQ(second.formatter()->FilterMode(), TTextFormatter::kSearchHits);
  EXPECT_EQ(second.formatter()->activesearch(), search);
  EXPECT_FALSE(second.rangelocked());
  bar->setCurrentIndex(8);
  EXPECT_EQ(second.book(), other);
  EXPECT_EQ(second.topline(), 30);
  EXPECT_EQ(second.formatter()->lockedfirst(), 5);
  EXPECT_EQ(second.formatter()->lockedlast(), 60);
  EXPECT_EQ(second.formatter()->FilterMode(), TTextFormatter::kAllLines);
  EXPECT_FALSE(second.formatter()->ExcerptMode());
  EXPECT_EQ(second.formatter()->activesearch(), nullptr);

  // The book button shows the place in the book's own window.
  window->findChild<QPushButton*>(QStringLiteral("btndb"))->click();
  TfrmData* otherWindow = desktop().FindBookWindow(book("other.vdb"));
  ASSERT_NE(otherWindow, nullptr);
  EXPECT_EQ(otherWindow->Viewer()->topline(), 30);

  // A link followed while the refer area is hidden shows it again.
  keyAction(*window, QKeySequence(Qt::CTRL | Qt::Key_R))->trigger();
  EXPECT_FALSE(second.isVisible());
  follow(*window, u"p3");
  EXPECT_TRUE(second.isVisible());
  EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("mShowRefer"))->isChecked());
}

// What the second viewer shows, as a person sees it: the book, the lines, the locked range, the lines listed,
// the query and its hits, and the text of every painted line.
struct TShown {
  const TSorvaneDB* book = nullptr;
  std::int32_t top = 0, hot = 0, lockFirst = 0, lockLast = -1;
  std::uint8_t filter = 0;
  std::u16string query;
  std::vector<std::int32_t> hits;
  std::vector<std::u16string> page;
  std::vector<std::int32_t> pageLines;
  bool operator==(const TShown&) const = default;
};

void PrintTo(const TShown& s, std::ostream* out) {
  *out << "top " << s.top << " hot " << s.hot << " lock " << s.lockFirst << ".." << s.lockLast << " filter "
       << int(s.filter) << " query " << utf16ToUtf8(s.query) << " hits " << s.hits.size() << " page "
       << s.page.size() << " lines";
  for (std::int32_t line : s.pageLines) *out << ' ' << line;
  *out << " first line " << (s.page.size() > 1 ? utf16ToUtf8(s.page[1]) : std::string());
}

TShown shown(TfrmData& window) {
  QCoreApplication::processEvents();
  TTextViewer& second = *window.Viewer2();
  TTextFormatter& f = *second.formatter();
  TShown now;
  now.book = second.book();
  now.top = second.topline();
  now.hot = second.hotline();
  now.filter = f.FilterMode();
  if (second.rangelocked()) {
    now.lockFirst = f.lockedfirst();
    now.lockLast = f.lockedlast();
  }
  if (f.activesearch()) {
    now.query = f.activesearch()->querytext();
    now.hits = hitvalues(*f.activesearch());
  }
  for (std::int32_t i = 0; i < second.slotcount(); ++i) {
    now.page.push_back(f.slot(i).Text);
    now.pageLines.push_back(f.slot(i).Line);
  }
  return now;
}

// Forty queries, each entered into a tab of its own, some of the tabs then scrolled, some locked to a range;
// visited again in a random order (with other queries typed in between), each tab shows exactly what it
// showed when it was left.
TEST_F(ReferArea, ManyResultTabsEachShowExactlyWhatTheyShowed) {
  std::mt19937 rng(41);
  const std::u16string characters = u"天地玄黃宇宙洪荒日月盈昃辰宿列張寒來暑往秋收冬藏閏餘成歲律呂調陽";
  std::vector<std::u16string> lines = {u"<TREE n=\"目錄\" s=\"*\" t=\"篇.\" />"};
  for (int chapter = 0; chapter < 20; ++chapter) {
    lines.push_back(u"<篇 t=\"" + std::u16string(1, characters[std::size_t(chapter)]) + u"\">");
    for (int i = 0; i < 30; ++i) {
      std::u16string line;
      for (int k = 0; k < 12; ++k) line += characters[rng() % characters.size()];
      lines.push_back(line);
    }
    lines.back() += u"</篇>";
  }
  bookwriter::BookOptions options;
  options.identifier = "tabs";
  bookwriter::makeBook(lines, options).writeTo(book("tabs.vdb"));
  makeDesktop();
  TfrmData* window = desktop().OpenBookWindow(book("tabs.vdb"), QString());
  ASSERT_NE(window, nullptr);
  QTabBar* bar = strip(*window);
  QLineEdit* findBox = window->findChild<QComboBox*>(QStringLiteral("edittofind"))->lineEdit();
  const auto query = [&] {
    std::u16string q(1, characters[rng() % characters.size()]);
    if (rng() % 2) q += characters[rng() % characters.size()];
    return q;
  };

  std::map<int, TShown> left;  // by tab: what it showed when it was left last
  std::set<std::u16string> entered;
  while (entered.size() < 40) {
    const std::u16string q = query();
    window->Search().SetFindText(QString::fromStdU16String(q));
    if (window->Search().ActivePanel()->search()->count() == 0 || !entered.insert(q).second) continue;
    emit findBox->returnPressed();
    const int tab = tabs(*window).current();
    ASSERT_GE(tab, TReferTabs::kFixedTabs);
    if (rng() % 2) window->Viewer2()->goline(1 + std::int32_t(rng() % 500), true);
    if (rng() % 4 == 0) {
      window->Viewer2()->LockRange(10, 400);
      window->Viewer2()->goline(10 + std::int32_t(rng() % 300), true);
    }
    window->Viewer2()->setHotLine(std::int32_t(rng() % 600));
    left[tab] = shown(*window);
  }
  ASSERT_EQ(bar->count(), TReferTabs::kFixedTabs + 40);
  for (int visit = 0; visit < 120; ++visit) {
    // Now and then another query typed, which the tabs do not follow.
    if (rng() % 5 == 0) window->Search().SetFindText(QString::fromStdU16String(query()));
    const int tab = TReferTabs::kFixedTabs + int(rng() % 40);
    const bool entered = bar->currentIndex() != tab;
    bar->setCurrentIndex(tab);
    SCOPED_TRACE("visit " + std::to_string(visit) + " tab " + std::to_string(tab));
    const TShown now = shown(*window);
    ASSERT_EQ(now, left[tab]);
    // The bar between the viewers shows the count of the query of a tab entered.
    if (entered) {
      EXPECT_EQ(window->referArea()->breadcrumbLabel()->text(), QString::number(now.hits.size()));
    }
    if (rng() % 3 == 0) {
      window->Viewer2()->goline(1 + std::int32_t(rng() % 500), true);
      left[tab] = shown(*window);
    }
  }
}

// The second viewer's labels as the window wires them: the book button names the book a link or a jump of
// the dictionary's list shows, and the jump's tab keeps it; the bar between the viewers shows the second
// viewer's breadcrumb; ctrl over a line of either viewer shows its number above the main viewer, whose
// breadcrumb comes back there once ctrl is let go.
TEST_F(ReferArea, TheSecondViewersLabelsShowItsBookItsPlaceAndTheLineUnderThePointer) {
  writeBooks(1);
  makeDesktop();
  TfrmData* window = openMain();
  ASSERT_NE(window, nullptr);
  auto* button = window->findChild<QPushButton*>(QStringLiteral("btndb"));
  auto* crumb = window->findChild<QLabel*>(QStringLiteral("lblparents2"));
  auto* above = window->findChild<QLabel*>(QStringLiteral("lblParents"));
  ASSERT_TRUE(button && crumb && above);
  TTextViewer& second = *window->Viewer2();

  struct TJump {
    std::u16string_view target;
    const char* title;
  };
  for (const TJump& jump : {TJump{u"other?o2", "Other Book"}, TJump{u"p3", "Main Book"}}) {
    SCOPED_TRACE(jump.title);
    follow(*window, jump.target);
    EXPECT_TRUE(button->isVisibleTo(window));
    EXPECT_EQ(button->text(), QString::fromUtf8(jump.title));
    EXPECT_EQ(tabs(*window).tab(tabs(*window).current()).DbCaption,
              QString::fromUtf8(jump.title).toStdU16String());
  }
  EXPECT_EQ(crumb->text(), QStringLiteral("八佾"));

  // Moves over a line of a viewer's page; ctrl held or not.
  const auto hover = [](TTextViewer& viewer, std::int32_t slot, bool ctrl) {
    viewer.PaintBoxMouseMove(ctrl ? TTextViewer::kCtrl : 0, TTextViewer::kMargin + 10,
                             viewer.formatter()->slot(slot).Position + 2);
    return QStringLiteral("L:%1").arg(viewer.formatter()->slot(slot).Line);
  };
  window->Viewer()->goline(1, true);
  EXPECT_EQ(above->text(), QStringLiteral("學而"));
  hover(*window->Viewer(), 2, false);
  EXPECT_EQ(above->text(), QStringLiteral("學而"));
  EXPECT_EQ(above->text(), hover(*window->Viewer(), 3, true));
  EXPECT_EQ(above->text(), hover(second, 2, true));
  EXPECT_EQ(crumb->text(), QStringLiteral("八佾"));
  hover(*window->Viewer(), 4, false);
  EXPECT_EQ(above->text(), QStringLiteral("學而"));

  // Ctrl+D on a word that begins two entries lists them; a jump to one gets a tab that names the dictionary.
  QComboBox* matchType = window->findChild<QComboBox*>(QStringLiteral("DictMatchType"));
  matchType->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
  matchType->setCurrentIndex(0);
  selectText(*window, u"學");
  keyAction(*window, QKeySequence(Qt::CTRL | Qt::Key_D))->trigger();
  ASSERT_EQ(second.topline(), -1);
  ASSERT_GT(second.linkcount(), 0);
  second.dohyperlink(0);
  const int jumped = tabs(*window).current();
  ASSERT_GT(jumped, TReferTabs::kDictionaryTab);
  window->referArea()->SelectTab(TReferTabs::kResultTab);
  EXPECT_EQ(button->text(), QStringLiteral("Main Book"));
  window->referArea()->SelectTab(jumped);
  EXPECT_TRUE(button->isVisibleTo(window));
  EXPECT_EQ(button->text(), QStringLiteral("Dictionary 1"));
}

// While the result tab is current, a node chosen in the contents tree moves the second viewer there too.
TEST_F(ReferArea, TheResultTabFollowsTheContentsTree) {
  writeBooks(0);
  makeDesktop();
  TfrmData* window = openMain();
  ASSERT_NE(window, nullptr);
  window->Search().SetFindText(QStringLiteral("學而"));
  ASSERT_EQ(tabs(*window).current(), TReferTabs::kResultTab);
  window->Search().ActiveTree()->setCurrentIndex(window->Search().ActiveTreeModel()->index(1, 0));
  EXPECT_EQ(window->Viewer2()->topline(), std::max(1, window->Contents().FocusedLine() - 1));
  EXPECT_TRUE(window->Viewer2()->rangelocked());
}

TEST_F(ReferArea, TabsAtTheRightCloseAfterTheReaderAgrees) {
  writeBooks(0);
  makeDesktop();
  TfrmData* window = openMain();
  ASSERT_NE(window, nullptr);
  follow(*window, u"p3");
  follow(*window, u"other?o2");
  QTabBar* bar = strip(*window);
  ASSERT_EQ(bar->count(), 8);
  keyAction(*window, QKeySequence(Qt::CTRL | Qt::Key_PageDown))->trigger();
  EXPECT_EQ(tabs(*window).current(), 0);

  dialogs.confirmAnswer = false;
  window->referArea()->CloseTabsFrom(3);
  EXPECT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(bar->count(), 8);
  dialogs.confirmAnswer = true;
  window->referArea()->CloseTabsFrom(3);
  EXPECT_EQ(bar->count(), 6);
  EXPECT_EQ(tabs(*window).current(), 0);
  // Nothing at the right to close: nothing asked.
  window->referArea()->CloseTabsFrom(3);
  EXPECT_EQ(dialogs.questions.size(), 2u);
}

}  // namespace
}  // namespace sorvane
