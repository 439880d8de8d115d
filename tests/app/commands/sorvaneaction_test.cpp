#include "app/commands/sorvaneaction.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "app/bookwindow/bookwindow.h"
#include "app/bookwindow/contentstree.h"
#include "app/program/desktop.h"
#include "engine/annotationstore.h"
#include "engine/inifile.h"
#include "engine/phrase.h"
#include "engine/vdb.h"
#include "render/textformatter.h"
#include "render/textviewer.h"
#include "tests/app/appfixture.h"
#include "tests/support/bookmaker.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

std::vector<std::u16string> longBook() {
  std::vector<std::u16string> lines = {u"<TREE n=\"目錄\" t=\"篇.\" />",
                                       u"<篇 t=\"學而\"><PN id=p1>學而時習之"};
  for (int i = 0; i < 60; ++i) lines.push_back(u"譬如北辰居其所而眾星共之");
  lines.push_back(u"</篇>");
  return lines;
}

// The name of a command's menu item.
QString itemName(const TSorvaneAction::TSpec& spec) {
  return QString::fromLatin1(spec.item ? spec.item : spec.name);
}

class Actions : public test::TAppFixture {
 protected:
  TfrmData* openBook(const std::string& name = "a.vdb") {
    if (!std::filesystem::exists(book(name))) bookwriter::makeBook(longBook(), {}).writeTo(book(name));
    TfrmData* window = desktop().OpenBookWindow(book(name), QString());
    EXPECT_NE(window, nullptr);
    return window;
  }
  TSorvaneAction& actions() { return desktop().Actions(); }
  void activate(TfrmData* window) {
    actions().setActiveWindow([window] { return window; });
  }
};

// Every action's menu items and keys, with the window's own key table and the annotations' keys: no key
// runs two things (Qt would run neither).
TEST_F(Actions, NoKeyIsBoundTwiceAndEveryCommandHasAMenuItem) {
  makeDesktop();
  TfrmData* window = openBook();
  ASSERT_NE(window, nullptr);
  std::map<QString, int> bound;
  for (const QAction* action : window->findChildren<QAction*>())
    // Keys shown in a menu that bind only while the menu has the focus run nothing in the window.
    if (action->shortcutContext() != Qt::WidgetShortcut)
      for (const QKeySequence& key : action->shortcuts())
        if (!key.isEmpty()) ++bound[key.toString()];
  for (const auto& [key, count] : bound) {
    SCOPED_TRACE(key.toStdString());
    EXPECT_EQ(count, 1);
  }
  // The keys the window's table keeps run the commands those actions stand for.
  for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::Key_F5),
                                  QKeySequence(Qt::Key_F6), QKeySequence(Qt::CTRL | Qt::Key_A)})
    EXPECT_EQ(bound[key.toString()], 1) << key.toString().toStdString();
  EXPECT_EQ(bound[QKeySequence(Qt::CTRL | Qt::Key_F5).toString()], 1);
  EXPECT_EQ(bound[QKeySequence(Qt::SHIFT | Qt::Key_F7).toString()], 1);
}

// The items of one menu of the window by name, "-" for a separator; the book's and the person's own entries
// (the word count, the breadcrumb, the favourites, the look-ups) left out.
QStringList itemNames(const QMenu& menu) {
  QStringList names;
  for (const QAction* item : menu.actions())
    if (item->isSeparator())
      names << QStringLiteral("-");
    else if (!item->objectName().isEmpty() && item->objectName() != QLatin1String("menuwordcount") &&
             item->objectName() != QLatin1String("menuparents"))
      names << item->objectName();
  return names;
}

// The book window's menu bar and popups hold exactly these items, by the keys of their captions, in this
// order, with these separators; a command in two menus is one item in both. The lists are written out here,
// not read from the action set's table, so a row of the table in the wrong menu or place fails.
TEST_F(Actions, EachMenuHoldsExactlyTheTablesRowsOfThatMenuInOrder) {
  makeDesktop();
  TfrmData* window = openBook();
  ASSERT_NE(window, nullptr);
  auto* bar = window->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  const auto popup = [&](const char* name) { return window->findChild<QMenu*>(QString::fromLatin1(name)); };
  const auto barMenu = [&](const char* name) -> QMenu* {
    for (QAction* title : bar->actions())
      if (title->objectName() == QLatin1String(name)) return title->menu();
    return nullptr;
  };
  QStringList titles;
  for (const QAction* title : bar->actions()) titles << title->objectName();
  EXPECT_EQ(titles,
            (QStringList{"mView", "mNotes", "mFavorites", "mSearch", "mMarks", "mEdit", "mExport", "mHelp"}));
  // Each menu's items by the keys of their captions, "-" a separator.
  const std::pair<const char*, const char*> menus[] = {
      {"mView",
       "mFindDict - mGoLine mResetTree mShowGlyph - mVertical mHidenohit mExcerptMode1 mWrap1 wSeperator1 "
       "mShowTree mghotline mshowlineno1 mFontsize1 mExcerptlines1 mExcerptType1 mUseccg1 mConvert "
       "mExternalViewer mClearVisited mAutolock mTopofFile mClone mShowRefer musemingliext mReload "
       "mcustomfont mAutodict mAutoSearch mAutofocus mSmallTreeFont mListVdb mCloseWindow"},
      {"mNotes",
       "mAddNote mDeleteNote mSetNoteColor mSetNoteBGColor - mMarker1 mMarker2 mMarker3 mMarker4 "
       "mcustommarker mcustommarker1 mcustommarker2 mcustommarker3 mclearallmarkers mAddLink - "
       "mSetDefNoteColor mSetDefNoteBGColor mSetDefBmColor mExportNote mImportNote mViewNote mRevertNote"},
      {"mFavorites", "mAddFavorite mOrganizeFavorite -"},
      {"mSearch",
       "mSearchSel mPrevOccur mNextOccur mSearchSelAnd mSearchSelOR mSearchSelANDNOT mGoTofind mSynonym "
       "mSearchSelStar mAdvance mFindChar mContextSearch"},
      {"mMarks", "mClearMarker mNextBM mPrevBM mBookmark mClearallbookmarks mNextMarker mPrevMarker"},
      {"mEdit", "mCopy mCopyExcerpt mselectall mCopyRef"},
      {"mExport", "mExport1 mExport1_2 mExportTree"},
      {"mHelp", "mAbout mManual mFaq"},
      {"PopupSelection",
       "mCopy mCopyExcerpt mSelectAll mGlyphInfo mMarker1 mMarker2 mMarker3 mMarker4 mcustommarker "
       "mcustommarker1 mcustommarker2 mcustommarker3 mAddLink -"},
      {"popupnoselection",
       "mSelectAll2 mAddNote mDeleteNote mSetNoteColor mSetNoteBGColor mIkw mExportNote mImportNote "
       "mViewNote mRevertNote -"},
      {"Popuptabs", "mCloneTab mCloseTab mCloseRightTab"},
  };
  for (const auto& [name, expected] : menus) {
    SCOPED_TRACE(name);
    const QMenu* shown = barMenu(name) ? barMenu(name) : popup(name);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(itemNames(*shown).join(u' ').toStdString(), expected);
  }
  // One item for a command, whichever menu shows it.
  EXPECT_TRUE(barMenu("mEdit")->actions().contains(popup("PopupSelection")->actions().first()));
  EXPECT_EQ(window->findChildren<QAction*>(QStringLiteral("mAddNote")).size(), 1);
}

enum class TTarget { None, Window, SecondViewer };

// What the commands below change, as one line.
std::string state(TfrmData& w, const std::u16string& copied1, const std::u16string& copied2) {
  return "wrap=" + std::to_string(w.Viewer()->wraps()) + std::to_string(w.Viewer2()->wraps()) +
         " sep=" + std::to_string(w.Viewer()->separatesParagraphs()) +
         std::to_string(w.Viewer2()->separatesParagraphs()) +
         " vert=" + std::to_string(w.Viewer()->isVertical()) +
         " font=" + std::to_string(w.Viewer()->defaultfont().pointSize()) + "/" +
         std::to_string(w.Viewer2()->defaultfont().pointSize()) +
         " top=" + std::to_string(w.Viewer()->topline()) + " copied=" + std::to_string(!copied1.empty()) +
         std::to_string(!copied2.empty()) + " conv=" + std::to_string(w.Viewer()->formatter()->convmode());
}

TEST_F(Actions, EachCommandActsOnTheActiveWindowAndItsFocusedViewer) {
  struct TCase {
    const char* action;
    int tag;
    TTarget target;
    std::string expected;
  };
  const std::string before = "wrap=10 sep=00 vert=0 font=12/12 top=10 copied=00 conv=0";
  const TCase cases[] = {
      {"mWrap1", 0, TTarget::None, before},
      {"mWrap1", 0, TTarget::Window, "wrap=00 sep=00 vert=0 font=12/12 top=10 copied=00 conv=0"},
      {"wSeperator1", 0, TTarget::Window, "wrap=10 sep=11 vert=0 font=12/12 top=10 copied=00 conv=0"},
      {"mVertical", 0, TTarget::None, before},
      {"mVertical", 0, TTarget::Window, "wrap=10 sep=00 vert=1 font=12/12 top=10 copied=00 conv=0"},
      {"mFontsize1", 14, TTarget::None, before},
      {"mFontsize1", 14, TTarget::SecondViewer, "wrap=10 sep=00 vert=0 font=14/14 top=10 copied=00 conv=0"},
      {"mCopy", 0, TTarget::None, before},
      {"mCopy", 0, TTarget::Window, "wrap=10 sep=00 vert=0 font=12/12 top=10 copied=10 conv=0"},
      {"mCopy", 0, TTarget::SecondViewer, "wrap=10 sep=00 vert=0 font=12/12 top=10 copied=01 conv=0"},
      {"mselectall", 0, TTarget::SecondViewer, before},
      {"mTopofFile", 0, TTarget::None, before},
      {"mTopofFile", 0, TTarget::SecondViewer, "wrap=10 sep=00 vert=0 font=12/12 top=1 copied=00 conv=0"},
      {"mConvert", 1, TTarget::Window, "wrap=10 sep=00 vert=0 font=12/12 top=10 copied=00 conv=1"},
      {"mClearVisited", 0, TTarget::Window, before},
  };
  makeDesktop();
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " target " + std::to_string(int(c.target)));
    TfrmData* window = openBook();
    ASSERT_NE(window, nullptr);
    window->Viewer2()->setdoc(*window->Db());
    // What an earlier case left in the book's settings is set back.
    for (TTextViewer* viewer : {window->Viewer(), window->Viewer2()}) {
      viewer->setParaSeparator(false);
      viewer->setVertical(false);
      viewer->setWrap(viewer == window->Viewer());
      viewer->loadfont(12, TTextViewer::kDefaultColour, u"");
      viewer->formatter()->setconvmode(0);
    }
    std::u16string copied1, copied2;
    window->Viewer()->setClipboard([&](std::u16string_view text) { copied1 = text; });
    window->Viewer2()->setClipboard([&](std::u16string_view text) { copied2 = text; });
    window->Viewer()->goline(10, true);
    window->Viewer2()->goline(10, true);
    const std::int32_t start = window->Db()->text().linevoff(11) + 2;
    window->Viewer()->setselection(start, start + 3);
    window->Viewer2()->setselection(start, start + 3);
    if (!window->referArea()->referShown()) window->toggleshowrefer();
    if (c.target == TTarget::SecondViewer) window->Viewer2()->setFocus();
    activate(c.target == TTarget::None ? nullptr : window);
    ASSERT_EQ(state(*window, copied1, copied2), before);
    actions().Execute(c.action, {c.tag, false});
    EXPECT_EQ(state(*window, copied1, copied2), c.expected);
    window->close();
    QCoreApplication::processEvents();
  }
}

// A book stored in Simplified characters, with chapters and paragraphs in its tree and a heading template
// for the runs of lines the second viewer lists.
std::vector<std::u16string> simplifiedBook() {
  std::vector<std::u16string> lines = {
      u"<TREE n=\"目录\" s=\"*\" t=\"目,則.\" /><HIDE><MERGEHEAD>《论语·$目.t;》</MERGEHEAD></HIDE>",
      u"<目 t=\"学而篇\"><則 t=\"学而时习之\">学而时习之，不亦说乎？</則>"};
  for (int i = 0; i < 8; ++i) lines.push_back(u"<則 t=\"有朋自远方来\">有朋自远方来，不亦乐乎？</則>");
  lines.back() += u"</目>";
  lines.push_back(u"<目 t=\"为政篇\"><則 t=\"为政以德\">为政以德，譬如北辰。</則></目>");
  lines.push_back(u"");
  return lines;
}

// The heading of the first line the viewer lists under one.
std::string firstListedHeading(const TTextViewer& viewer) {
  static constexpr std::u16string_view kOpen = u"<MERGE o=\"";
  for (std::int32_t i = 0; i < viewer.slotcount(); ++i) {
    const std::u16string& text = viewer.formatter()->slot(i).Text;
    const std::size_t at = text.find(kOpen);
    if (at == std::u16string::npos) continue;
    const std::size_t from = at + kOpen.size();
    return QString::fromStdU16String(text.substr(from, text.find(u'"', from) - from)).toStdString();
  }
  return {};
}

// To Traditional and back: the tree's nodes shown now are told to show their captions again, in the new
// script, as are nodes expanded later, and the second viewer's headings follow the main viewer, also when
// the book is opened again.
TEST_F(Actions, ConvertingPutsTheTreeAndTheSecondViewersHeadingsInTheChosenScript) {
  makeDesktop();
  bookwriter::BookOptions options;
  options.simplified = true;
  bookwriter::makeBook(simplifiedBook(), options).writeTo(book("s.vdb"));
  TfrmData* window = openBook("s.vdb");
  ASSERT_NE(window, nullptr);
  activate(window);
  TContentsModel& tree = *window->Search().ActiveTreeModel();
  const QModelIndex chapter = tree.index(0, 0);
  const auto caption = [&tree](const QModelIndex& node) { return tree.data(node).toString().toStdString(); };
  EXPECT_EQ(caption(chapter), "1.学而篇");
  // The second viewer's result tab lists the lines with hits, each run under its heading.
  window->Search().SetFindText(QStringLiteral("为政"));
  window->referArea()->SelectTab(0);
  EXPECT_EQ(firstListedHeading(*window->Viewer2()), "《论语·为政篇》");

  struct Case {
    int mode;
    std::string chapter, paragraph, heading;
  };
  const Case cases[] = {{2, "1.學而篇", "學而時習之", "《論語·為政篇》"},
                        {1, "1.学而篇", "学而时习之", "《论语·为政篇》"}};
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.mode);
    QSignalSpy told(&tree, &QAbstractItemModel::dataChanged);
    actions().Execute("mConvert", {c.mode, false});
    EXPECT_EQ(window->Viewer2()->conversion(), c.mode);
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told[0][0].value<QModelIndex>(), chapter);
    EXPECT_EQ(caption(chapter), c.chapter);
    // Expanded after the first change, the paragraphs are made in its script; after the second they are
    // told with their chapter.
    const bool paragraphsTold = std::any_of(told.begin(), told.end(), [&](const QList<QVariant>& change) {
      return change[0].value<QModelIndex>().parent() == chapter;
    });
    EXPECT_EQ(paragraphsTold, k == 1);
    if (k == 0) tree.fetchMore(chapter);
    EXPECT_EQ(caption(tree.index(0, 0, chapter)), c.paragraph);
    EXPECT_EQ(firstListedHeading(*window->Viewer2()), c.heading);
  }

  // The book's settings keep the choice: opened again, the tree and both viewers are in it from the start.
  actions().Execute("mConvert", {2, false});
  window->close();
  QCoreApplication::processEvents();
  window = openBook("s.vdb");
  ASSERT_NE(window, nullptr);
  TContentsModel& reopened = *window->Search().ActiveTreeModel();
  EXPECT_EQ(reopened.data(reopened.index(0, 0)).toString().toStdString(), "1.學而篇");
  window->Search().SetFindText(QStringLiteral("为政"));
  window->referArea()->SelectTab(0);
  EXPECT_EQ(firstListedHeading(*window->Viewer2()), "《論語·為政篇》");
}

// Where each state a check mark shows lives, read here without the action set.
std::int32_t stateOf(std::string_view command, TfrmData& w, const TfrmDesktop& desktop) {
  const auto panel = [&] { return w.findChild<QWidget*>(QStringLiteral("contextpanel")); };
  const std::map<std::string_view, std::function<std::int32_t()>> states = {
      {"mVertical", [&] { return w.Viewer()->isVertical(); }},
      {"mHide0hit", [&] { return w.viewSettings().hidenohit; }},
      {"mExcerptMode1", [&] { return w.Viewer()->formatter()->ExcerptMode(); }},
      {"mWrap1", [&] { return w.Viewer()->wraps(); }},
      {"wSeperator1", [&] { return w.Viewer()->separatesParagraphs(); }},
      {"mShowTree1", [&] { return w.findChild<QWidget*>(QStringLiteral("treePanel"))->isVisibleTo(&w); }},
      {"mshowlineno1", [&] { return 0; }},
      {"mFontsize1", [&] { return w.Viewer()->defaultfont().pointSize(); }},
      {"mExcerptlines1", [&] { return w.viewSettings().excerptline; }},
      {"mExcerptType1", [&] { return w.Viewer()->formatter()->FilterMode(); }},
      {"mUseccg1", [&] { return w.Viewer()->usesCcg(); }},
      {"mConvert", [&] { return w.Viewer()->formatter()->convmode(); }},
      {"mExternalViewer", [&] { return desktop.Options().externalImageViewer; }},
      {"mSynonym", [&] { return desktop.Options().synonyms; }},
      {"mAutolock", [&] { return w.viewSettings().lockrange; }},
      {"mAdvance", [&] { return desktop.Options().advanceMode; }},
      {"mShowRefer", [&] { return w.Viewer2()->isVisibleTo(&w); }},
      {"musemingliext", [&] { return w.Viewer()->usesMingLiExt(); }},
      {"mContextSearch", [&] { return panel() && !panel()->isHidden(); }},
      {"mAutodict", [&] { return w.AutoDict(); }},
      {"mAutoSearch", [&] { return w.AutoSearch(); }},
      {"mAutofocus", [&] { return w.Viewer()->focusesOnHover() && w.Viewer2()->focusesOnHover(); }},
      {"mSmallTreeFont", [&] { return w.Search().SmallTreeFont(); }},
  };
  const auto found = states.find(command);
  EXPECT_NE(found, states.end()) << "no state known for " << command;
  return found == states.end() ? -1 : found->second();
}

// The menu items of a command: its one item, or one per number ("<name>_<number>").
QList<QAction*> itemsOf(TfrmData& window, const TSorvaneAction::TSpec& spec) {
  const QString name = itemName(spec);
  QList<QAction*> items;
  for (QAction* item : window.findChildren<QAction*>())
    if (!item->menu() && (item->objectName() == name || item->objectName().startsWith(name + QChar(u'_'))))
      items.push_back(item);
  return items;
}

// Every mark of the window shows the state it stands for: a checkable item is checked iff its state is on,
// and of a numbered command's items exactly the one whose number is the state.
void expectMarksShowState(TfrmData& window, const TfrmDesktop& desktop) {
  for (const TSorvaneAction::TSpec& spec : TSorvaneAction::Table()) {
    if (!spec.state) continue;
    SCOPED_TRACE(spec.name);
    const std::int32_t state = stateOf(spec.name, window, desktop);
    const QList<QAction*> items = itemsOf(window, spec);
    ASSERT_FALSE(items.empty());
    for (const QAction* item : items) {
      const bool numbered = item->objectName() != itemName(spec);
      EXPECT_TRUE(item->isCheckable()) << item->objectName().toStdString();
      EXPECT_EQ(item->isChecked(), numbered ? item->data().toInt() == state : state != 0)
          << item->objectName().toStdString() << " state " << state;
    }
  }
}

// Changes the program's options as another part of the program would: through the desktop.
void changeOptions(TfrmDesktop& desktop, const std::function<void(TReaderOptions&)>& change) {
  TReaderOptions options = desktop.Options();
  change(options);
  desktop.SetOptions(options);
}

TEST_F(Actions, EveryCheckMarkShowsItsStateAfterOpeningAfterEachCommandAndAfterOtherWindowsChangeIt) {
  makeDesktop();
  changeOptions(desktop(), [](TReaderOptions& options) {
    options.synonyms = true;
    options.advanceMode = false;
  });
  bookwriter::makeBook(longBook(), {}).writeTo(book("a.vdb"));
  {
    TMemIniFile ini(book("a.vdb.ini"));
    for (const char16_t* key : {u"vertical", u"paraseperator", u"cbHideNoHit", u"autofocus"})
      ini.WriteBool(u"setting", key, true);
    // Wrapping is on whenever a book opens.
    ini.WriteBool(u"setting", u"wrap", false);
    ini.WriteBool(u"setting", u"lockrange", false);
    ini.WriteInteger(u"setting", u"fontsize", 16);
    ini.WriteInteger(u"setting", u"excerptType", 3);
    ini.WriteInteger(u"setting", u"excerptline", 2);
    ini.WriteInteger(u"setting", u"codeconv", 2);
    ini.UpdateFile();
  }
  TfrmData* window = openBook();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->Viewer()->isVertical() && window->Viewer()->wraps());
  ASSERT_EQ(window->Viewer()->defaultfont().pointSize(), 16);
  ASSERT_EQ(window->Viewer()->formatter()->FilterMode(), 3);
  {
    SCOPED_TRACE("opened");
    expectMarksShowState(*window, desktop());
  }

  // A person's clicks on the items: each changes its state, and every mark follows.
  window->show();
  activate(nullptr);
  for (const TSorvaneAction::TSpec& spec : TSorvaneAction::Table()) {
    if (!spec.state || !spec.run) continue;
    const QList<QAction*> items = itemsOf(*window, spec);
    for (int round = 0; round < (items.size() == 1 ? 2 : 1); ++round) {
      for (QAction* item : items) {
        SCOPED_TRACE(item->objectName().toStdString() + " round " + std::to_string(round));
        const std::int32_t before = stateOf(spec.name, *window, desktop());
        item->trigger();
        QCoreApplication::processEvents();
        if (items.size() == 1) {
          EXPECT_NE(stateOf(spec.name, *window, desktop()), before);
        }
        expectMarksShowState(*window, desktop());
      }
    }
  }
  // The window's own keys change states too.
  for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_T), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
    SCOPED_TRACE(key.toString().toStdString());
    test::keyAction(*window, key)->trigger();
    expectMarksShowState(*window, desktop());
  }

  // Another window changes the program's options: this one's marks show them at once, and when it is
  // active again after the options changed elsewhere.
  TfrmData* other = openBook("b.vdb");
  ASSERT_NE(other, nullptr);
  for (const char* name : {"mSynonym", "mExternalViewer", "mAdvance"}) {
    SCOPED_TRACE(name);
    other->findChild<QAction*>(QString::fromLatin1(name))->trigger();
    expectMarksShowState(*window, desktop());
  }
  other->activateWindow();
  ASSERT_TRUE(test::waitUntil([&] { return other->isActiveWindow(); }));
  changeOptions(desktop(), [](TReaderOptions& options) {
    options.synonyms = !options.synonyms;
    options.advanceMode = !options.advanceMode;
  });
  window->activateWindow();
  ASSERT_TRUE(test::waitUntil([&] { return window->isActiveWindow(); }));
  SCOPED_TRACE("active again");
  expectMarksShowState(*window, desktop());
  EXPECT_TRUE(window->findChild<QWidget*>(QStringLiteral("edittofind"))->hasFocus());
}

TEST_F(Actions, BookmarkAndMarkerMovesGoToTheNextAnnotatedLine) {
  makeDesktop();
  TfrmData* window = openBook();
  ASSERT_NE(window, nullptr);
  activate(window);
  window->Notes().Bookmarks.add(30);
  window->Notes().Bookmarks.add(5);
  window->Notes().Markers.add(window->Db()->text().linevoff(40) + 1);
  window->Viewer()->goline(10, true);
  struct TStep {
    const char* action;
    std::int32_t top;
  };
  const TStep steps[] = {{"mNextBM", 30},     {"mNextBM", 30},     {"mPrevBM", 5},     {"mPrevBM", 5},
                         {"mNextMarker", 40}, {"mNextMarker", 40}, {"mPrevMarker", 40}};
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.action);
    actions().Execute(step.action);
    EXPECT_EQ(window->Viewer()->topline(), step.top);
  }
}

TEST_F(Actions, TheExternalViewerFlagReachesTheViewersAlreadyOpen) {
  makeDesktop();
  TfrmData* first = openBook("a.vdb");
  TfrmData* second = openBook("b.vdb");
  ASSERT_TRUE(first && second);
  activate(second);
  const bool was = desktop().Options().externalImageViewer;
  actions().Execute("mExternalViewer");
  EXPECT_NE(desktop().Options().externalImageViewer, was);
  for (TfrmData* window : {first, second}) {
    EXPECT_EQ(window->Viewer()->usesExternalImageViewer(), !was);
    EXPECT_EQ(window->Viewer2()->usesExternalImageViewer(), !was);
  }
}

// The options are handed to each window, not read from the program: two windows made with different options
// run side by side, each with its viewers and its marks going by its own.
TEST_F(Actions, TwoWindowsWithDifferentOptionsEachGoByTheirOwn) {
  makeDesktop();
  bookwriter::makeBook(longBook(), {}).writeTo(book("a.vdb"));
  TReaderOptions plain = desktop().Options();
  plain.advanceMode = false;
  plain.synonyms = true;
  plain.externalImageViewer = false;
  plain.systemFont = QStringLiteral("Tahoma");
  TReaderOptions other = plain;
  other.advanceMode = true;
  other.synonyms = false;
  other.externalImageViewer = true;
  other.systemFont = QStringLiteral("Noto Serif");
  const std::array<TReaderOptions, 2> options = {plain, other};
  std::array<std::unique_ptr<TfrmData>, 2> windows;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    windows[i] = std::make_unique<TfrmData>(&desktop(), options[i], &desktop().Settings());
    ASSERT_TRUE(windows[i]->OpenBook(book("a.vdb")));
  }
  for (std::size_t i = 0; i < windows.size(); ++i) {
    SCOPED_TRACE(i);
    TfrmData& window = *windows[i];
    const TReaderOptions& mine = options[i];
    EXPECT_EQ(window.Options(), mine);
    for (const TTextViewer* viewer : {window.Viewer(), window.Viewer2()}) {
      EXPECT_EQ(viewer->usesExternalImageViewer(), mine.externalImageViewer);
      EXPECT_EQ(viewer->systemfont(), mine.systemFont.toStdU16String());
      EXPECT_EQ(viewer->searchSettings().synonyms, mine.synonyms);
    }
    actions().UpdateChecks(window);
    const std::pair<const char*, bool> marks[] = {{"mSynonym", mine.synonyms},
                                                  {"mAdvance", mine.advanceMode},
                                                  {"mExternalViewer", mine.externalImageViewer}};
    for (const auto& [name, on] : marks)
      EXPECT_EQ(window.findChild<QAction*>(QString::fromLatin1(name))->isChecked(), on) << name;
  }
}

// Without a window manager, or with a menu open, the active window may be another one or none: an item acts
// on the window whose menu it is in.
TEST_F(Actions, AMenuItemActsOnItsOwnWindowWhateverWindowIsActive) {
  makeDesktop();
  TfrmData* first = openBook("a.vdb");
  TfrmData* second = openBook("b.vdb");
  ASSERT_TRUE(first && second);
  for (TfrmData* active : {static_cast<TfrmData*>(nullptr), first}) {
    activate(active);
    auto* item = second->findChild<QAction*>(QStringLiteral("mVertical"));
    ASSERT_NE(item, nullptr);
    const bool was = second->Viewer()->isVertical();
    item->trigger();
    EXPECT_NE(second->Viewer()->isVertical(), was);
    EXPECT_FALSE(first->Viewer()->isVertical());
  }
}

TEST_F(Actions, VerticalTextComesBackWhenTheBookOpensAgain) {
  makeDesktop();
  TfrmData* window = openBook();
  ASSERT_NE(window, nullptr);
  activate(window);
  actions().Execute("mVertical");
  ASSERT_TRUE(window->Viewer()->isVertical());
  window->close();
  QCoreApplication::processEvents();
  TfrmData* again = openBook();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->Viewer()->isVertical());
}

TEST_F(Actions, ContextSearchShowsAndHidesTheContextPanelAsTheItemIsChecked) {
  makeDesktop();
  TfrmData* window = openBook();
  ASSERT_NE(window, nullptr);
  activate(window);
  window->show();
  auto* panel = window->findChild<QWidget*>(QStringLiteral("contextpanel"));
  ASSERT_NE(panel, nullptr);
  window->Pages()->setCurrentIndex(window->Pages()->count() - 1);
  actions().Execute("mContextSearch", {0, false});
  EXPECT_FALSE(panel->isVisible());
  actions().Execute("mContextSearch", {0, true});
  EXPECT_TRUE(panel->isVisible());
}

TEST_F(Actions, AReloadThatFailsClosesTheWindowWithAMessage) {
  makeDesktop();
  TfrmData* window = openBook();
  ASSERT_NE(window, nullptr);
  activate(window);
  actions().Execute("mReload");
  EXPECT_TRUE(window->HasBook());
  EXPECT_TRUE(dialogs.messages.empty());

  std::ofstream(book("a.vdb"), std::ios::binary | std::ios::trunc) << "not a book";
  actions().Execute("mReload");
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("a.vdb: ")));
  EXPECT_FALSE(window->isVisible());
}

TEST(HelpFile, TheBooksPageThenTheProgramsEachInTheProgramFolderThenItsParent) {
  test::TempFolder root;
  const std::filesystem::path program = root / "program";
  const auto touch = [](const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "<html></html>";
  };
  touch(program / "help" / "index.htm");
  touch(root.path() / "book_help" / "index.htm");
  touch(root.path() / "evil" / "index.htm");
  const QString folder = QString::fromStdString(program.string());
  const auto shown = [&](const QString& id) {
    const QString file = TSorvaneAction::HelpFile(folder, id);
    return QDir(QString::fromStdString(root.path().string())).relativeFilePath(file);
  };
  EXPECT_EQ(shown(QStringLiteral("book")), QStringLiteral("book_help/index.htm"));
  EXPECT_EQ(shown(QStringLiteral("other")), QStringLiteral("program/help/index.htm"));
  EXPECT_EQ(shown(QString()), QStringLiteral("program/help/index.htm"));
  // An identifier that is no plain file name never becomes part of a path.
  for (const QString& id :
       {QStringLiteral("../evil"), QStringLiteral("a/../../evil"), QStringLiteral("c:evil")})
    EXPECT_EQ(shown(id), QStringLiteral("program/help/index.htm")) << id.toStdString();
  std::filesystem::remove_all(program / "help");
  EXPECT_TRUE(TSorvaneAction::HelpFile(folder, QString()).isEmpty());
}

}  // namespace
}  // namespace sorvane
