// The book window's annotations: the commands as a person reaches them (keys, menus, the viewers' margins,
// the in-place note editor, the dialogs), and that no path loses a note: two windows on one book, portable
// keys, a settings file no place can keep.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/bookwindow/bookwindow.h"
#include "app/common/booksettings.h"
#include "app/notes/addlink.h"
#include "app/notes/annotationcommands.h"
#include "app/notes/annotationrules.h"
#include "app/notes/bookmarktext.h"
#include "app/notes/favoritesdialog.h"
#include "app/refer/referarea.h"
#include "engine/annotationstore.h"
#include "engine/inifile.h"
#include "engine/notes.h"
#include "engine/platform.h"
#include "engine/vdb.h"
#include "render/textformatter.h"
#include "render/textviewer.h"
#include "tests/app/appfixture.h"
#include "tests/support/bookmaker.h"
#include "tests/support/fakemedium.h"
#include "tests/support/tempfolder.h"
#include "ui/texts.h"

namespace sorvane {
namespace {

// Two pages with ids, then plain lines: enough for a page of its own.
std::vector<std::u16string> notesBook() {
  // A TREE tag, then two sections whose first lines carry page ids p1 and p2. Thirty filler lines
  // follow so the book is longer than one page and goline(20) can scroll.
  std::vector<std::u16string> lines = {
      u"<TREE n=\"目錄\" s=\"*\" t=\"篇.\" />",
      u"<篇 t=\"學而\"><PN id=p1>學而時習之不亦說乎",
      u"有朋自遠方來不亦樂乎",
      u"人不知而不慍不亦君子乎",
      u"</篇><篇 t=\"為政\"><PN id=p2>為政以德譬如北辰",
      u"居其所而眾星共之",
  };
  for (int i = 0; i < 30; ++i) lines.push_back(u"詩三百一言以蔽之");
  lines.push_back(u"</篇>");
  return lines;
}

// Appends ".ini" to the full file name, so n.vdb keeps its settings in n.vdb.ini beside it.
std::filesystem::path settingsOf(const std::filesystem::path& book) {
  std::filesystem::path file = book;
  return file += ".ini";
}

// Only Attr and Text are set; Length and the rest keep TNote's defaults.
std::unique_ptr<TNote> note(std::u16string text, std::int32_t attr = 0xFF) {
  auto made = std::make_unique<TNote>();
  made->Attr = attr;
  made->Text = std::move(text);
  return made;
}

using test::keyAction;

class Annotations : public test::TAppFixture {
 protected:
  void SetUp() override {
    makeDesktop();
    bookwriter::BookOptions options;
    options.title = u"Notes Book";
    bookwriter::makeBook(notesBook(), options).writeTo(book("n.vdb"));
  }
  TfrmData* open() {
    TfrmData* window = desktop().OpenBookWindow(book("n.vdb"), QString());
    EXPECT_NE(window, nullptr);
    if (window) window->Viewer()->goline(1, true);
    return window;
  }
  // Processing events after close() lets queued close handling run before the caller reads the
  // settings file back.
  static void closeWindow(TfrmData* window) {
    window->close();
    QCoreApplication::processEvents();
  }
  // The pointer over display slot `slot` of the viewer: the slot the commands take as the current one.
  static std::int32_t pointAt(TTextViewer& viewer, std::int32_t slot) {
    viewer.PaintBoxMouseMove(0, TTextViewer::kMargin + 10, viewer.formatter()->slot(slot).Position + 2);
    return viewer.formatter()->slot(slot).Line;
  }
  // The page positions of a line's first `count` characters, as the viewer selects them.
  static void selectLineStart(TTextViewer& viewer, std::int32_t slot, std::int32_t from, std::int32_t count) {
    // Converts a slot and character offset to page positions and selects count characters from
    // there.
    const std::int32_t start = viewer.formatter()->slotvoff(slot) + from;
    viewer.setselection(start, start + count);
  }
  TAnnotationStore& store(TfrmData& window) { return *window.AnnotationStore(); }
};

// Notes kept under portable keys were dropped when the book opened and their section rewritten when it
// closed. They are shown at their places and written back, with the lines this edition cannot place.
TEST_F(Annotations, NotesUnderPortableKeysAreShownAndKeptThroughAnOpeningAndAClose) {
  {
    // Notes are written under portable keys before the book opens. "p1#1" names a line by page id,
    // "p1@3" a position by page id, and "gone@4" a page this book lacks.
    TMemIniFile ini(settingsOf(book("n.vdb")));
    ini.WriteString(u"bookmarks", u"p1#1", u"0000000000FF0000|第二行");
    ini.WriteString(u"textnotes", u"p2#0", u"00FFFFFF00808080|為政");
    ini.WriteString(u"markers", u"p1@3", u"0000000200FFFF7F|");
    ini.WriteString(u"userlinks", u"gone@4", u"0000000300000001|http://example.org");
    ini.UpdateFile();
  }
  TfrmData* window = open();
  ASSERT_NE(window, nullptr);
  TSorvaneDB& db = *window->Db();
  ASSERT_EQ(window->Notes().Bookmarks.getcount(), 1);
  EXPECT_EQ(window->Notes().Bookmarks.get(0), db.parsepnlineaddress(u"p1#1"));
  EXPECT_EQ(window->Notes().Bookmarks.getnote(0)->Text, u"第二行");
  ASSERT_EQ(window->Notes().TextNotes.getcount(), 1);
  const std::int32_t noteLine = db.parsepnlineaddress(u"p2#0");
  EXPECT_EQ(window->Notes().TextNotes.get(0), noteLine);
  // The page p2 starts within its first line, so the line's address names the page that holds its start.
  const std::u16string noteKey = db.makepnlineaddress(noteLine);
  EXPECT_EQ(db.parsepnlineaddress(noteKey), noteLine);
  ASSERT_EQ(window->Notes().Markers.getcount(), 1);
  EXPECT_EQ(window->Notes().Markers.get(0), db.parsepnaddress(u"p1@3"));
  EXPECT_EQ(window->Notes().UserLinks.getcount(), 0);
  closeWindow(window);

  const TMemIniFile saved(settingsOf(book("n.vdb")));
  EXPECT_EQ(saved.ReadString(u"bookmarks", u"p1#1", u""), u"0000000000FF0000|第二行");
  EXPECT_EQ(saved.ReadString(u"textnotes", noteKey, u""), u"00FFFFFF00808080|為政");
  EXPECT_EQ(saved.ReadString(u"markers", u"p1@3", u""), u"0000000200FFFF7F|");
  EXPECT_EQ(saved.ReadString(u"userlinks", u"gone@4", u""), u"0000000300000001|http://example.org");
  EXPECT_TRUE(dialogs.messages.empty());
}

// Two windows on one book share one store: a note made in either is a note of the book, and whichever is
// closed last writes them all.
TEST_F(Annotations, TwoWindowsOnOneBookKeepEveryNoteWhicheverClosesFirst) {
  // Both close orders are run, with the settings file removed first so each round starts without
  // notes.
  for (const bool firstClosesFirst : {true, false}) {
    SCOPED_TRACE(firstClosesFirst);
    std::filesystem::remove(settingsOf(book("n.vdb")));
    TfrmData* first = open();
    TfrmData* second = open();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    EXPECT_EQ(first->AnnotationStore(), second->AnnotationStore());
    first->Notes().Bookmarks.AddObject(2, note(u"first"));
    second->Notes().TextNotes.AddObject(3, note(u"second"));
    // A note added through the second window is visible through the first, because both hold the
    // same store.
    EXPECT_EQ(first->Notes().TextNotes.getcount(), 1);

    closeWindow(firstClosesFirst ? first : second);
    TfrmData* left = firstClosesFirst ? second : first;
    // Made after the other window closed: the last close writes it too.
    left->Notes().Markers.AddObject(40, note(u""));
    closeWindow(left);

    TfrmData* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Notes().Bookmarks.getcount(), 1);
    EXPECT_EQ(again->Notes().TextNotes.getcount(), 1);
    EXPECT_EQ(again->Notes().Markers.getcount(), 1);
    closeWindow(again);
  }
  EXPECT_TRUE(dialogs.messages.empty());
}

// Every key and item of the annotations reaches its command.
TEST_F(Annotations, TheKeysAndItemsReachTheirCommands) {
  TfrmData* window = open();
  ASSERT_NE(window, nullptr);
  TTextViewer& viewer = *window->Viewer();
  TBookNotes& notes = window->Notes();
  TAnnotationCommands& commands = window->Annotations();
  std::vector<QString> dialogsRun;
  // Replaces the modal run of each dialog. The add-link dialog is switched to an external link
  // with an address and confirmed. The bookmark-text dialog is given text and accepted. The fake
  // returns the dialog's result as a real run would.
  commands.setRunDialog([&](QDialog& dialog) {
    dialogsRun.push_back(dialog.objectName());
    if (auto* link = qobject_cast<Tfrmaddlink*>(&dialog)) {
      dialog.findChild<QRadioButton*>(QStringLiteral("rburl"))->setChecked(true);
      dialog.findChild<QLineEdit*>(QStringLiteral("editurl"))->setText(QStringLiteral("http://example.org"));
      link->btnokClick();
    }
    if (auto* text = qobject_cast<Tfrmbmtext*>(&dialog)) {
      text->SetText(QStringLiteral("記住"));
      text->accept();
    }
    return dialog.result();
  });
  // Sets the current line for the bookmark and note commands below to the one in slot 2.
  const std::int32_t line = pointAt(viewer, 2);
  struct Case {
    QKeySequence key;
    std::function<void()> before;
    std::function<void()> check;
  };
  // The cases run in order and build on each other. F5 adds a bookmark, Ctrl+B removes it without
  // asking because its text is empty, and F6 recreates it through the text dialog. F8 and Ctrl+M
  // mark selections with the last marker colour. Ctrl+K and F9 add links through the link dialog.
  // F2 and Ctrl+N open the note editor.
  const std::vector<Case> cases = {
      {QKeySequence(Qt::Key_F5), [] {}, [&] { EXPECT_NE(NoteAt(notes.Bookmarks, line), nullptr); }},
      {QKeySequence(Qt::CTRL | Qt::Key_B), [] {}, [&] { EXPECT_EQ(NoteAt(notes.Bookmarks, line), nullptr); }},
      {QKeySequence(Qt::Key_F6), [] {},
       [&] {
         ASSERT_NE(NoteAt(notes.Bookmarks, line), nullptr);
         EXPECT_EQ(NoteAt(notes.Bookmarks, line)->Text, u"記住");
       }},
      {QKeySequence(Qt::Key_F8), [&] { selectLineStart(viewer, 1, 0, 2); },
       [&] {
         ASSERT_EQ(notes.Markers.getcount(), 1);
         EXPECT_EQ(notes.Markers.getnote(0)->Attr, window->viewSettings().lastmarkercolor);
         EXPECT_FALSE(viewer.hasselection());
       }},
      {QKeySequence(Qt::CTRL | Qt::Key_M), [&] { selectLineStart(viewer, 2, 0, 2); },
       [&] { EXPECT_EQ(notes.Markers.getcount(), 2); }},
      {QKeySequence(Qt::CTRL | Qt::Key_K), [&] { selectLineStart(viewer, 3, 1, 3); },
       [&] {
         ASSERT_EQ(notes.UserLinks.getcount(), 1);
         EXPECT_EQ(notes.UserLinks.getnote(0)->Text, u"http://example.org");
         EXPECT_EQ(notes.UserLinks.getnote(0)->Attr, Tfrmaddlink::kExternalLink);
         EXPECT_EQ(notes.UserLinks.getnote(0)->Length, 3);
       }},
      {QKeySequence(Qt::Key_F9), [&] { selectLineStart(viewer, 4, 1, 3); },
       [&] { EXPECT_EQ(notes.UserLinks.getcount(), 2); }},
      {QKeySequence(Qt::Key_F2), [] {},
       [&] {
         EXPECT_TRUE(commands.noteEditorOpen());
         EXPECT_EQ(commands.noteEditorLine(), line);
         commands.noteEditorEscape();
       }},
      {QKeySequence(Qt::CTRL | Qt::Key_N), [] {},
       [&] {
         EXPECT_TRUE(commands.noteEditorOpen());
         commands.noteEditorEscape();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.toString().toStdString());
    c.before();
    // keyAction finds the window's action bound to this key, so triggering it goes the same way as
    // a key press.
    keyAction(*window, c.key)->trigger();
    c.check();
  }
  // Only F6 and the two link commands open dialogs; the other keys act directly.
  EXPECT_EQ(dialogsRun, (std::vector<QString>{QStringLiteral("frmbmtext"), QStringLiteral("frmAddLink"),
                                              QStringLiteral("frmAddLink")}));

  // The marker items of the selection menu: each with its colour, offered only where no marker starts.
  auto* selectionMenu = window->findChild<QMenu*>(QStringLiteral("PopupSelection"));
  auto* marker2 = window->findChild<QAction*>(QStringLiteral("mMarker2"));
  ASSERT_NE(marker2, nullptr);
  EXPECT_TRUE(selectionMenu->actions().contains(marker2));
  // A three-character selection at slot 5's start, marked with the mMarker2 colour, is keyed one
  // below the slot's page position. A new selection starting there disables the item when the menu
  // is about to show.
  selectLineStart(viewer, 5, 0, 3);
  marker2->trigger();
  EXPECT_EQ(NoteAt(notes.Markers, viewer.formatter()->slotvoff(5) - 1)->Attr, 0xFFBF7F);
  EXPECT_EQ(window->viewSettings().lastmarkercolor, 0xFFBF7F);
  selectLineStart(viewer, 5, 0, 2);
  // Emitting aboutToShow makes the menu refresh its items' enabled state as it would before
  // appearing.
  QMetaObject::invokeMethod(selectionMenu, "aboutToShow");
  EXPECT_FALSE(marker2->isEnabled());
  // A custom marker takes the chosen colour as its own.
  dialogs.chosenColor = 0x123456;
  selectLineStart(viewer, 6, 0, 2);
  QMetaObject::invokeMethod(selectionMenu, "aboutToShow");
  window->findChild<QAction*>(QStringLiteral("mcustommarker2"))->trigger();
  ASSERT_NE(NoteAt(notes.Markers, viewer.formatter()->slotvoff(6) - 1), nullptr);
  EXPECT_EQ(NoteAt(notes.Markers, viewer.formatter()->slotvoff(6) - 1)->Attr, std::int32_t(0xFF123456));
  EXPECT_EQ(commands.customMarkerColours()[2], std::int32_t(0xFF123456));

  // The note items of the menu without a selection follow the line under the pointer.
  notes.TextNotes.AddObject(line, note(u"旁註", 0x808080));
  auto* noSelection = window->findChild<QMenu*>(QStringLiteral("popupnoselection"));
  QMetaObject::invokeMethod(noSelection, "aboutToShow");
  auto* deleteNote = window->findChild<QAction*>(QStringLiteral("mDeleteNote"));
  ASSERT_NE(deleteNote, nullptr);
  EXPECT_TRUE(noSelection->actions().contains(deleteNote));
  EXPECT_TRUE(deleteNote->isEnabled());
  window->findChild<QAction*>(QStringLiteral("mSetNoteBGColor"))->trigger();
  EXPECT_EQ(NoteAt(notes.TextNotes, line)->Length, 0x123456);
  deleteNote->trigger();
  EXPECT_EQ(NoteAt(notes.TextNotes, line), nullptr);
  QMetaObject::invokeMethod(noSelection, "aboutToShow");
  EXPECT_FALSE(deleteNote->isEnabled());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Annotations, RemovingABookmarkWithATextAsksFirst) {
  TfrmData* window = open();
  ASSERT_NE(window, nullptr);
  // ToggleBookmark(-1) acts on the line under the pointer. The first two toggles ask and the
  // answer decides. The last two add and remove an untexted bookmark, which asks nothing.
  const std::int32_t line = pointAt(*window->Viewer(), 1);
  window->Notes().Bookmarks.AddObject(line, note(u"重要"));
  dialogs.confirmAnswer = false;
  window->Annotations().ToggleBookmark(-1);
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_NE(NoteAt(window->Notes().Bookmarks, line), nullptr);
  dialogs.confirmAnswer = true;
  window->Annotations().ToggleBookmark(-1);
  EXPECT_EQ(NoteAt(window->Notes().Bookmarks, line), nullptr);
  window->Annotations().ToggleBookmark(-1);
  window->Annotations().ToggleBookmark(-1);
  EXPECT_EQ(dialogs.questions.size(), 2u) << "a bookmark without a text goes without a question";
}

// Enter stores and moves on, Esc drops what was typed, leaving the box (the focus, a click on the page)
// stores it, and an emptied box deletes the note.
TEST_F(Annotations, TheNoteEditorKeepsWhatIsTypedUnlessEscIsPressed) {
  TfrmData* window = open();
  ASSERT_NE(window, nullptr);
  TTextViewer& viewer = *window->Viewer();
  TAnnotationCommands& commands = window->Annotations();
  TNotes& notes = window->Notes().TextNotes;
  QLineEdit* box = viewer.noteeditor();
  const std::int32_t first = pointAt(viewer, 1);
  // The line after the pointer's already has a note, so after Enter on the first line the editor
  // moves there and shows that text.
  const std::int32_t second = viewer.formatter()->slot(2).Line;
  notes.AddObject(second, note(u"原有"));
  const auto typeInto = [&](const QString& text) {
    box->clear();
    QTest::keyClicks(box, text);
  };

  commands.EditTextNote(1);
  ASSERT_TRUE(commands.noteEditorOpen());
  EXPECT_TRUE(box->isVisibleTo(window));
  EXPECT_TRUE(box->text().isEmpty());
  typeInto(QStringLiteral("one"));
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(NoteAt(notes, first)->Text, u"one");
  // On the next line, whose note the box now shows: Enter keeps it.
  EXPECT_EQ(commands.noteEditorLine(), second);
  EXPECT_EQ(box->text(), QStringLiteral("原有"));
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(NoteAt(notes, second)->Text, u"原有");
  // Esc on the third line closes the editor and stores nothing for that line.
  const std::int32_t third = commands.noteEditorLine();
  typeInto(QStringLiteral("dropped"));
  QTest::keyClick(box, Qt::Key_Escape);
  EXPECT_FALSE(commands.noteEditorOpen());
  EXPECT_FALSE(box->isVisibleTo(window));
  EXPECT_EQ(NoteAt(notes, third), nullptr);

  struct Leave {
    const char* how;
    std::function<void()> leave;
  };
  // Both ways of leaving the box store what was typed on the first line, overwriting the earlier
  // "one".
  const std::vector<Leave> leaves = {
      {"the focus goes elsewhere",
       [&] {
         QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
         QCoreApplication::sendEvent(box, &out);
       }},
      {"a click on the page",
       [&] { QTest::mousePress(viewer.paintbox(), Qt::LeftButton, {}, QPoint(200, viewer.height() - 5)); }},
  };
  for (const Leave& c : leaves) {
    SCOPED_TRACE(c.how);
    commands.EditTextNote(1);
    typeInto(QString::fromLatin1(c.how));
    c.leave();
    EXPECT_FALSE(commands.noteEditorOpen());
    EXPECT_EQ(NoteAt(notes, first)->Text, QString::fromLatin1(c.how).toStdU16String());
  }
  EXPECT_FALSE(viewer.hasselection()) << "the click ended the editing and did nothing else";

  // An emptied box deletes the first line's note on Enter and closes the editor instead of moving
  // on.
  commands.EditTextNote(1);
  box->clear();
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(notes.indexof(first), -1);
  EXPECT_FALSE(commands.noteEditorOpen());

  // Closing the window keeps a note being typed.
  commands.EditTextNote(1);
  typeInto(QStringLiteral("at close"));
  closeWindow(window);
  // The settings file then holds two text notes: the second line's "原有" and the text typed before
  // closing.
  EXPECT_EQ(TMemIniFile(settingsOf(book("n.vdb"))).ReadSection(u"textnotes").GetCount(), 2);
}

// A click in the second viewer's margin marks the line it shows there, not the main viewer's.
TEST_F(Annotations, AMarginClickMarksTheLineOfTheViewerClicked) {
  TfrmData* window = open();
  ASSERT_NE(window, nullptr);
  TTextViewer& second = *window->Viewer2();
  second.formatter()->setExcerptMode(false);
  second.goline(20, true);
  pointAt(*window->Viewer(), 1);
  const std::int32_t shown = second.formatter()->slot(0).Line;
  second.PaintBoxMouseMove(0, 5, second.formatter()->slot(0).Position + 2);
  second.PaintBoxMouseDown(Qt::LeftButton, TTextViewer::kLeft, 5, second.formatter()->slot(0).Position + 2);
  ASSERT_EQ(window->Notes().Bookmarks.getcount(), 1);
  EXPECT_EQ(window->Notes().Bookmarks.get(0), shown);
}

// The book's folder cannot be written and there is no folder for a writable copy: the notes beside the book
// are shown, and the person is told once, at the first note made, that notes cannot be kept.
TEST_F(Annotations, NotesNoPlaceCanKeepAreSaidOnceAtTheFirstNote) {
  // The book and its settings are copied to a folder the fake medium reports as read-only, and the
  // settings bytes are kept. A file is placed where the settings folder would be, so no writable
  // copy can be made either.
  const std::filesystem::path medium = programFolder() / "medium";
  std::filesystem::create_directory(medium);
  std::filesystem::copy_file(book("n.vdb"), medium / "n.vdb");
  {
    TMemIniFile ini(settingsOf(medium / "n.vdb"));
    ini.WriteString(u"bookmarks", u"2", u"0000000000FF0000|舊的");
    ini.UpdateFile();
  }
  const std::vector<std::uint8_t> before = test::readBytes(settingsOf(medium / "n.vdb"));
  test::TempFolder config;
  // A file where the settings folder would be: no writable copy can be made.
  test::writeBytes(config / "sorvane3", {'x'});
  ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  const test::FakeMedium readOnly(medium);
  SetFileSystemProbe(&readOnly);

  TfrmData* window = desktop().OpenBookWindow(medium / "n.vdb", QString());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(dialogs.messages.empty()) << "nothing to say before a note is made";
  ASSERT_EQ(window->Notes().Bookmarks.getcount(), 1);
  window->Viewer()->goline(1, true);
  pointAt(*window->Viewer(), 3);
  // Adding and then removing a bookmark produces one warning, and closing adds no other. The
  // settings file keeps its original bytes.
  window->Annotations().ToggleBookmark(-1);
  window->Annotations().ToggleBookmark(-1);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::Warning);
  EXPECT_EQ(dialogs.messages[0].text.left(translated(u"notesnotsaved").size()), translated(u"notesnotsaved"));
  closeWindow(window);
  EXPECT_EQ(dialogs.messages.size(), 1u) << "and not again at close";
  EXPECT_EQ(test::readBytes(settingsOf(medium / "n.vdb")), before);
  SetFileSystemProbe(nullptr);
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(Annotations, FavoritesAreAddedOrganizedAndTakeTheViewerThere) {
  TfrmData* window = open();
  ASSERT_NE(window, nullptr);
  TAnnotationCommands& commands = window->Annotations();
  std::vector<QString> titles;
  QString favoriteText = QStringLiteral("我的最愛");
  // When the favourites list is visible, the dialog is the organiser: it deletes the first
  // favourite and is rejected. Otherwise it is the add dialog, which takes the current text and is
  // accepted. The title is recorded to check it starts with the book's title.
  commands.setRunDialog([&](QDialog& dialog) {
    titles.push_back(dialog.windowTitle());
    auto* lines = dialog.findChild<QListWidget*>(QStringLiteral("lbfavorites"));
    if (lines->isVisibleTo(&dialog)) {
      // The organiser: the first favourite goes.
      lines->setCurrentRow(0);
      static_cast<TfrmAddfavor&>(dialog).btnDeleteClick();
      dialog.reject();
      return dialog.result();
    }
    static_cast<TfrmAddfavor&>(dialog).SetFavoriteText(favoriteText);
    dialog.accept();
    return dialog.result();
  });
  QMenu* favorites = nullptr;
  for (QMenu* m : window->findChildren<QMenu*>())
    if (m->menuAction()->objectName() == QStringLiteral("mFavorites")) favorites = m;
  ASSERT_NE(favorites, nullptr);
  // Rebuilds the menu through aboutToShow and keeps only actions carrying data, which are the
  // favourite entries rather than the fixed items.
  const auto entries = [&] {
    QMetaObject::invokeMethod(favorites, "aboutToShow");
    std::vector<QAction*> found;
    for (QAction* action : favorites->actions())
      if (action->data().isValid()) found.push_back(action);
    return found;
  };

  window->Viewer()->goline(10, true);
  window->findChild<QAction*>(QStringLiteral("mAddFavorite"))->trigger();
  favoriteText = QStringLiteral("第二");
  window->Viewer()->goline(20, true);
  window->findChild<QAction*>(QStringLiteral("mAddFavorite"))->trigger();
  ASSERT_EQ(entries().size(), 2u);
  EXPECT_EQ(entries()[0]->text(), QStringLiteral("我的最愛"));
  EXPECT_EQ(entries()[0]->data().toInt(), 13);
  EXPECT_TRUE(titles[0].startsWith(QStringLiteral("Notes Book")));
  window->Viewer()->goline(1, true);
  entries()[0]->trigger();
  EXPECT_EQ(window->Viewer()->topline(), 13);

  // The organiser's deletion stands even though the dialog is rejected, so one entry is left and
  // only the key "23" is written at close.
  window->findChild<QAction*>(QStringLiteral("mOrganizeFavorite"))->trigger();
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_EQ(entries()[0]->text(), QStringLiteral("第二"));
  closeWindow(window);
  EXPECT_EQ(TMemIniFile(settingsOf(book("n.vdb"))).ReadString(u"favorites", u"23", u""), u"第二");
}

// AskClearAll asks before clearing one kind, and a "no" keeps everything. Clearing markers leaves
// bookmarks alone. The bookmarks tab's database button asks once more and clears the bookmarks.
TEST_F(Annotations, ClearingAKindAsksFirst) {
  TfrmData* window = open();
  ASSERT_NE(window, nullptr);
  window->Notes().Markers.AddObject(40, note(u""));
  window->Notes().Bookmarks.AddObject(3, note(u""));
  dialogs.confirmAnswer = false;
  window->Annotations().AskClearAll(TAnnotationCommands::TKind::Markers);
  EXPECT_EQ(window->Notes().Markers.getcount(), 1);
  dialogs.confirmAnswer = true;
  window->Annotations().AskClearAll(TAnnotationCommands::TKind::Markers);
  EXPECT_EQ(window->Notes().Markers.getcount(), 0);
  EXPECT_EQ(window->Notes().Bookmarks.getcount(), 1);
  EXPECT_EQ(dialogs.questions.size(), 2u);
  // The database button of the bookmarks tab.
  window->referArea()->SelectTab(1);
  window->findChild<QPushButton*>(QStringLiteral("btndb"))->click();
  EXPECT_EQ(dialogs.questions.size(), 3u);
  EXPECT_EQ(window->Notes().Bookmarks.getcount(), 0);
}

}  // namespace
}  // namespace sorvane
