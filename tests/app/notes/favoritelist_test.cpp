/*
 * Tests TFavoriteList, which loads the [favorites] section of a book's settings, tracks a
 * selection and a pending edit, deletes and moves items and saves them back. It also tests the
 * TfrmAddfavor dialog in its organiser and add modes. The Favorites fixture writes ini text to a
 * temporary file and opens it as a TMemIniFile. section() reads that object back as key=value
 * UTF-8 strings, and texts() lists the item texts. ini() must run before section(), because
 * section() dereferences ini_.
 */
#include "app/notes/favoritelist.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <memory>

#include "app/notes/favoritesdialog.h"
#include "engine/inifile.h"
#include "engine/textcodec.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

// A book's settings file with the text of its file.
class Favorites : public ::testing::Test {
 protected:
  // Each call overwrites the file and replaces ini_, so a reference returned by an earlier call
  // dangles after a later one; every test here calls it once.
  TMemIniFile& ini(const std::string& text) {
    std::ofstream(folder_ / "book.vdb.ini", std::ios::binary) << text;
    ini_ = std::make_unique<TMemIniFile>(folder_ / "book.vdb.ini");
    return *ini_;
  }
  std::vector<std::string> section() const {
    // This reads the in-memory TMemIniFile object, not the file on disk, so it shows what Save or
    // the dialog wrote into that object.
    const TWideStringList lines = ini_->ReadSectionValues(TFavoriteList::kSection);
    std::vector<std::string> out;
    for (int i = 0; i < lines.GetCount(); ++i) out.push_back(utf16ToUtf8(lines.Get(i)));
    return out;
  }
  static std::vector<std::string> texts(const TFavoriteList& list) {
    std::vector<std::string> out;
    for (const TFavorite& item : list.Items()) out.push_back(utf16ToUtf8(item.text));
    return out;
  }

  // Members are destroyed in reverse order, so ini_ goes before the folder that holds its file.
  test::TempFolder folder_;
  std::unique_ptr<TMemIniFile> ini_;
};

TEST_F(Favorites, LoadTakesEachLineInFileOrderAndSaveRewritesTheListWithOneLinePerLineNumber) {
  TFavoriteList list;
  list.Load(ini("[setting]\nline=3\n[favorites]\n120=卷一/學而\n7=序\nabc=no number\n7=序 again\n"));
  EXPECT_EQ(list.Items(),
            (std::vector<TFavorite>{{120, u"卷一/學而"}, {7, u"序"}, {0, u"no number"}, {7, u"序 again"}}));
  EXPECT_EQ(list.Selected(), -1);

  list.Save(*ini_);
  // Two favourites on one line share its key: the later one's text stays, at the first one's place.
  EXPECT_EQ(section(), (std::vector<std::string>{"120=卷一/學而", "7=序 again", "0=no number"}));
  // Save leaves other sections, such as [setting], as they were.
  EXPECT_EQ(ini_->ReadString(u"setting", u"line", u""), u"3");
}

// Pick(index, text) first stores text into the item that was selected, then selects index. The
// first pick has no selection, so "typed before any pick" is dropped. Pick(-1, "C2") stores into c
// and then deselects, and StoreEdit with nothing selected drops "lost".
TEST_F(Favorites, PickingAnotherItemOrClosingKeepsTheEditOfTheSelectedOne) {
  TFavoriteList list;
  list.Load(ini("[favorites]\n1=a\n2=b\n3=c\n"));
  list.Pick(0, u"typed before any pick");
  EXPECT_EQ(texts(list), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(list.SelectedText(), u"a");
  list.Pick(2, u"A");
  EXPECT_EQ(list.SelectedText(), u"c");
  list.StoreEdit(u"C");
  EXPECT_EQ(texts(list), (std::vector<std::string>{"A", "b", "C"}));
  list.Pick(-1, u"C2");
  EXPECT_EQ(list.Selected(), -1);
  EXPECT_EQ(list.SelectedText(), u"");
  list.StoreEdit(u"lost");
  EXPECT_EQ(texts(list), (std::vector<std::string>{"A", "b", "C2"}));
}

TEST_F(Favorites, DeleteAndMoveKeepTheSelectionOnTheListAndStopAtItsEnds) {
  struct Step {
    const char* what;
    // This is a member pointer to the TFavoriteList operation under test, called through
    // list.*s.step.
    void (TFavoriteList::*step)();
    int pickFirst;  // -1: keep the selection of the step before
    std::vector<std::string> texts;
    int selected;
  };
  // The steps run in order on one list. Trace: "down" from row 1 swaps b and c and the selection
  // follows to 2. "up" swaps them back to 1. Deleting c at row 1 leaves {a, c, d}… rather,
  // deleting b at row 1 leaves {a, c, d} with row 1 (now c) selected.
  const std::vector<Step> steps = {
      {"up on the first item", &TFavoriteList::MoveUp, 0, {"a", "b", "c", "d"}, 0},
      {"down on the last item", &TFavoriteList::MoveDown, 3, {"a", "b", "c", "d"}, 3},
      {"down", &TFavoriteList::MoveDown, 1, {"a", "c", "b", "d"}, 2},
      {"up follows the item", &TFavoriteList::MoveUp, -1, {"a", "b", "c", "d"}, 1},
      {"delete in the middle selects the next", &TFavoriteList::DeleteSelected, -1, {"a", "c", "d"}, 1},
      {"delete the last selects the new last", &TFavoriteList::DeleteSelected, 2, {"a", "c"}, 1},
      {"delete", &TFavoriteList::DeleteSelected, -1, {"a"}, 0},
      {"delete the only item", &TFavoriteList::DeleteSelected, -1, {}, -1},
      {"delete with nothing left", &TFavoriteList::DeleteSelected, -1, {}, -1},
  };
  TFavoriteList list;
  list.Load(ini("[favorites]\n1=a\n2=b\n3=c\n4=d\n"));
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // The selected item's own text is passed as the edit, so picking changes no text.
    if (s.pickFirst >= 0) list.Pick(s.pickFirst, list.SelectedText());
    (list.*s.step)();
    EXPECT_EQ(texts(list), s.texts);
    EXPECT_EQ(list.Selected(), s.selected);
  }
}

// Organiser mode hides Add and shows Delete, Up and Down, and starts with no row selected. An edit
// reaches the list only when its row is left: after Up, row 0 still reads "second" until row 2 is
// picked. Deleting "third" at row 2 of 3 selects row 1, "first". The file stays as loaded until
// the dialog closes.
TEST_F(Favorites, TheOrganiserEditsTheListAndWritesItBackWhenClosed) {
  TMemIniFile& file = ini("[favorites]\n10=first\n20=second\n30=third\n");
  auto owned = std::make_unique<TfrmAddfavor>(&file);
  TfrmAddfavor& dialog = *owned;
  dialog.ShowOrganizer();
  auto& items = *dialog.findChild<QListWidget*>(QStringLiteral("lbfavorites"));
  auto& edit = *dialog.findChild<QLineEdit*>(QStringLiteral("editfavorite"));
  auto button = [&](const char* name) { return dialog.findChild<QPushButton*>(QString::fromLatin1(name)); };
  EXPECT_TRUE(button("btnAdd")->isHidden());
  for (const char* name : {"btnDelete", "btnUp", "btnDown"}) EXPECT_FALSE(button(name)->isHidden()) << name;
  ASSERT_EQ(items.count(), 3);
  EXPECT_EQ(items.item(1)->text(), QStringLiteral("second"));
  EXPECT_EQ(items.currentRow(), -1);

  items.setCurrentRow(1);
  EXPECT_EQ(edit.text(), QStringLiteral("second"));
  edit.setText(QStringLiteral("second, edited"));
  button("btnUp")->click();
  EXPECT_EQ(items.currentRow(), 0);
  EXPECT_EQ(items.item(0)->text(), QStringLiteral("second"));  // the edit reaches the list when it is left
  items.setCurrentRow(2);
  EXPECT_EQ(items.item(0)->text(), QStringLiteral("second, edited"));
  button("btnDelete")->click();
  EXPECT_EQ(items.count(), 2);
  EXPECT_EQ(items.currentRow(), 1);
  EXPECT_EQ(edit.text(), QStringLiteral("first"));
  edit.setText(QStringLiteral("first, edited"));
  EXPECT_EQ(section(), (std::vector<std::string>{"10=first", "20=second", "30=third"}));

  // Close: the list goes back even though the dialog was cancelled, and only once.
  QTimer::singleShot(0, button("btnCancel"), &QPushButton::click);
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  // Cancel still writes the list back, in list order and without the deleted item.
  EXPECT_EQ(section(), (std::vector<std::string>{"20=second, edited", "10=first, edited"}));
  file.WriteString(u"favorites", u"40", u"added after the close");
  // Key 40 is written after the close, and destroying the dialog keeps it, so the section is not
  // rewritten a second time.
  owned.reset();
  EXPECT_EQ(section(),
            (std::vector<std::string>{"20=second, edited", "10=first, edited", "40=added after the close"}));
}

// Add mode hides the list, shows the line given to SetLine, and returns the text through
// FavoriteText. The file is unchanged even after the dialog is destroyed at the end of the block.
TEST_F(Favorites, TheAddFormReturnsTheTextAndLeavesTheFileAlone) {
  TMemIniFile& file = ini("[favorites]\n10=first\n");
  {
    TfrmAddfavor dialog(&file);
    dialog.SetLine(42);
    dialog.SetFavoriteText(QStringLiteral("卷二/為政"));
    EXPECT_TRUE(dialog.findChild<QWidget*>(QStringLiteral("lbfavorites"))->isHidden());
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblline"))->text(), QStringLiteral("42"));
    QTimer::singleShot(0, dialog.findChild<QPushButton*>(QStringLiteral("btnAdd")), &QPushButton::click);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.FavoriteText(), QStringLiteral("卷二/為政"));
  }
  EXPECT_EQ(section(), (std::vector<std::string>{"10=first"}));
}

}  // namespace
}  // namespace sorvane
