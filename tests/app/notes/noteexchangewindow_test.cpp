// The note exchange as a book window offers it: the items of the popup without a selection, the program's
// one note-type chooser, and the book's shared notes.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "app/bookwindow/bookwindow.h"
#include "app/notes/notetypes.h"
#include "engine/annotationstore.h"
#include "engine/fileio.h"
#include "engine/inifile.h"
#include "engine/textcodec.h"
#include "engine/widestrings.h"
#include "render/textviewer.h"
#include "tests/app/appfixture.h"
#include "tests/support/bookmaker.h"

namespace sorvane {
namespace {

// The tests compare a note list as the one line of text test::noteLines makes of it, such as
// "2=00000000000000FF|mine" for the note SetUp adds.
std::string lines(const TNotes& list) {
  return test::noteLines(list);
}

class NoteExchangeWindow : public test::TAppFixture {
 protected:
  void SetUp() override {
    makeDesktop();
    bookwriter::BookOptions options;
    options.title = u"Exchange";
    std::vector<std::u16string> text;
    for (int i = 0; i < 12; ++i) text.push_back(u"甲乙丙丁");
    bookwriter::makeBook(text, options).writeTo(book("x.vdb"));
    window_ = desktop().OpenBookWindow(book("x.vdb"), QString());
    ASSERT_NE(window_, nullptr);
    TNotes& own = window_->AnnotationStore()->notes().Bookmarks;
    // The note goes into the store's own list, so a test can tell what the store keeps apart from
    // what the window shows.
    own.setobject(own.add(2), std::make_unique<TNote>(TNote{0, u"mine", 0xFF, 2}));
  }

  void choose(const char* item) {
    // FAIL() only returns from this helper, so the test goes on after it has been marked failed.
    auto* menu = window_->findChild<QMenu*>(QStringLiteral("popupnoselection"));
    for (QAction* action : menu->actions())
      if (action->objectName() == QLatin1String(item)) return action->trigger();
    FAIL() << "no item " << item;
  }
  // The next run of the note-type chooser: boxes unticked as named, then OK.
  void answerChooser(std::vector<const char*> untick) {
    Tfrmnotes& chooser = desktop().NoteTypes();
    // A zero timeout runs the lambda from the event loop once the triggered item has opened the
    // chooser, so this must be set up before choose; untick is captured by copy because the call
    // returns first.
    QTimer::singleShot(0, &chooser, [&chooser, untick] {
      for (const char* box : untick)
        chooser.findChild<QCheckBox*>(QString::fromLatin1(box))->setChecked(false);
      chooser.findChild<QPushButton*>(QStringLiteral("btnok"))->click();
    });
  }
  QString exchangeFile(const std::string& name, std::u16string_view text) {
    // Returns the written path as text, ready to be handed to the dialogs as the chosen file.
    writeFileAtomic(book(name), encodeTextFile(text));
    return QString::fromStdString(book(name).string());
  }

  TfrmData* window_ = nullptr;
};

TEST_F(NoteExchangeWindow, AViewShowsAnotherReadersNotesUntilRevertAndNeverStoresThem) {
  dialogs.chosenFile =
      exchangeFile("theirs.txt", u"[bookmarks]\n5=00000000000000AA|theirs\n[setting]\nline=4\n");
  choose("mViewNote");
  EXPECT_EQ(lines(window_->Notes().Bookmarks), "5=00000000000000AA|theirs");
  EXPECT_TRUE(window_->Viewer->importednotes);
  EXPECT_TRUE(window_->Viewer2->importednotes);
  EXPECT_EQ(window_->Viewer->topline(), 4);
  // A view only replaces what the window shows: the store still holds nothing but the note SetUp
  // added.
  EXPECT_EQ(lines(window_->AnnotationStore()->notes().Bookmarks), "2=00000000000000FF|mine");

  choose("mRevertNote");
  EXPECT_FALSE(window_->Viewer->importednotes);
  EXPECT_EQ(lines(window_->Notes().Bookmarks), "2=00000000000000FF|mine");
}

TEST_F(NoteExchangeWindow, ImportAddsToTheBooksNotesWhichTheWindowKeepsAndExportWritesThem) {
  dialogs.chosenFile = exchangeFile("theirs.txt", u"[bookmarks]\n5=00000000000000AA|theirs\n");
  // Nothing is unticked, so every note kind is imported.
  answerChooser({});
  choose("mImportNote");
  EXPECT_EQ(lines(window_->Notes().Bookmarks), "2=00000000000000FF|mine 5=00000000000000AA|theirs");
  EXPECT_FALSE(window_->Viewer->importednotes);

  dialogs.saveFile = QString::fromStdString(book("out.txt").string());
  // Leaving only the bookmarks box ticked exports just the bookmarks, both of them, and no markers
  // section.
  answerChooser({"cbmarkers", "cbUserlinks", "cbnotes"});
  choose("mExportNote");
  ASSERT_FALSE(dialogs.suggestedNames.empty());
  EXPECT_EQ(dialogs.suggestedNames.back(), QString::fromStdString(book("x.txt").string()));
  const TMemIniFile exported(book("out.txt"));
  EXPECT_EQ(exported.ReadSectionValues(u"bookmarks").GetCount(), 2);
  EXPECT_FALSE(exported.SectionExists(u"markers"));
  // The chooser keeps the boxes as they were left.
  EXPECT_EQ(desktop().NoteTypes().Kinds(), (TNoteKinds{true, false, false, false}));

  // The path is read before close, and processEvents lets the close finish, which is when the
  // window writes its notes.
  const std::filesystem::path settings = window_->AnnotationStore()->ini()->FileName();
  window_->close();
  QCoreApplication::processEvents();
  EXPECT_EQ(TMemIniFile(settings).ReadSectionValues(u"bookmarks").GetCount(), 2);
}

}  // namespace
}  // namespace sorvane
