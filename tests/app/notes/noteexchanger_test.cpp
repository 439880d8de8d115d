/*
 * Tests TNoteExchanger, which runs export, import, view and revert through a TNoteExchangeHost.
 * TRecordingExchangeHost stands in for the window. It answers the kinds question from kinds,
 * records the chooser messages and the lines it is asked to show, and keeps the reader's notes in
 * notes. While a file is being viewed it holds a second TBookNotes. File choices, questions and
 * messages go through the recording dialogs in dialogs.
 */
#include "app/notes/noteexchanger.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/common/booksettings.h"
#include "engine/fileio.h"
#include "engine/textcodec.h"
#include "engine/widestrings.h"
#include "tests/app/appfixture.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

void addBookmark(TNotes& list, std::int32_t key, std::u16string text) {
  list.setobject(list.add(key), std::make_unique<TNote>(TNote{0, std::move(text), 0xFF, key}));
}

std::string lines(const TNotes& list) {
  return test::noteLines(list);
}

class TRecordingExchangeHost final : public TNoteExchangeHost {
 public:
  QWidget* exchangeParent() override { return nullptr; }
  TDialogs& exchangeDialogs() override { return dialogs; }
  std::optional<TNoteKinds> chooseNoteKinds(const QString& message) override {
    chooserMessages.push_back(message);
    return kinds;
  }
  std::filesystem::path exchangeBookFile() const override { return bookFile; }
  TMemIniFile* exchangeBookSettings() override { return &settings; }
  TNoteListSet exchangeLists() override { return lists(notes); }
  std::int32_t exchangeTopLine() const override { return 42; }
  // Viewing is defined as others existing. showOthersNotes creates it on the first call, and later
  // calls reuse it; showOwnNotes drops it.
  bool viewingOthersNotes() const override { return others != nullptr; }
  TNoteListSet showOthersNotes() override {
    if (!others) others = std::make_unique<TBookNotes>();
    return lists(*others);
  }
  void showOwnNotes() override { others.reset(); }
  void showExchangedNotes(std::int32_t line) override { shownLines.push_back(line); }
  // What the viewers show.
  TBookNotes& shown() { return others ? *others : notes; }

  static TNoteListSet lists(TBookNotes& n) { return {&n.Bookmarks, &n.Markers, &n.UserLinks, &n.TextNotes}; }

  test::TRecordingDialogs dialogs;
  // nullopt stands for a cancelled kinds chooser.
  std::optional<TNoteKinds> kinds = TNoteKinds{};
  std::vector<QString> chooserMessages;
  std::filesystem::path bookFile;
  TMemIniFile settings{std::filesystem::path()};
  TBookNotes notes;
  std::unique_ptr<TBookNotes> others;
  std::vector<std::int32_t> shownLines;
};

class NoteExchanger : public ::testing::Test {
 protected:
  NoteExchanger() {
    host_.bookFile = folder_ / "poems.vdb";
    addBookmark(host_.notes.Bookmarks, 3, u"mine");
    addBookmark(host_.notes.Bookmarks, 8, u"also mine");
  }

  // The text is encoded and written to the folder, and the path comes back as the QString the
  // recording dialogs hand out.
  QString file(const std::string& name, std::u16string_view text) {
    writeFileAtomic(folder_ / name, encodeTextFile(text));
    return QString::fromStdString((folder_ / name).string());
  }

  test::TempFolder folder_;
  TRecordingExchangeHost host_;
  TPlainNoteSections keeper_;
  // Declared after host_ and keeper_, so it is built after them and destroyed before them; it is
  // given both.
  TNoteExchanger exchanger_{host_, keeper_};
};

TEST_F(NoteExchanger, ExportOffersTheBooksNameAsTextAndWritesTheChosenKinds) {
  host_.dialogs.saveFile = QString::fromStdString((folder_ / "out.txt").string());
  host_.kinds = TNoteKinds{true, false, false, false};
  exchanger_.ExportNotes();
  ASSERT_EQ(host_.dialogs.suggestedNames.size(), 1u);
  EXPECT_EQ(host_.dialogs.suggestedNames[0], QString::fromStdString((folder_ / "poems.txt").string()));
  const TExchangeFile read = ReadExchangeFile(folder_ / "out.txt");
  ASSERT_EQ(read.fault, TExchangeFault::None);
  EXPECT_EQ(read.line, 42);
  for (std::u16string_view unticked : {u"markers", u"userlinks", u"textnotes"})
    EXPECT_FALSE(read.notes->SectionExists(unticked));
  TNotes bookmarks;
  keeper_.loadList(TNoteKind::Bookmarks, *read.notes, bookmarks);
  EXPECT_EQ(lines(bookmarks), lines(host_.notes.Bookmarks));
}

// The name gets ".txt" when it has no extension before anything is asked; a file standing there, a link
// included, is replaced only on yes, and a link never has its target written.
TEST_F(NoteExchanger, ExportAsksForTheCompletedNameAndReplacesALinkNotWrittenThrough) {
  struct TCase {
    const char* typed;
    const char* written;
    bool linked;  // the name is a link to a file in another folder
    bool agreed;
  };
  const TCase cases[] = {
      {"fresh", "fresh.txt", false, false},
      {"linked", "linked.txt", true, false},
      {"linked.txt", "linked.txt", true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.typed);
    test::TempFolder folder;
    test::TempFolder elsewhere;
    const std::vector<std::uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    test::writeBytes(elsewhere / "theirs.txt", theirs);
    // The link sits at the completed name, so "linked" must become linked.txt before the check for
    // an existing file finds it.
    if (c.linked) std::filesystem::create_symlink(elsewhere / "theirs.txt", folder / c.written);
    host_.dialogs.questions.clear();
    host_.dialogs.confirmAnswer = c.agreed;
    host_.dialogs.saveFile = QString::fromStdString((folder / c.typed).string());
    exchanger_.ExportNotes();

    ASSERT_EQ(host_.dialogs.questions.size(), c.linked ? 1u : 0u);
    if (c.linked) {
      // The question starts with the completed name and a space.
      EXPECT_TRUE(host_.dialogs.questions[0].text.startsWith(QString::fromLatin1(c.written) + u' '));
    }
    // The link's target keeps its bytes in every case.
    EXPECT_EQ(test::readBytes(elsewhere / "theirs.txt"), theirs);
    const bool written = !c.linked || c.agreed;
    // A link left in place means nothing was written. An agreed replace turns it into a regular
    // file holding the export.
    EXPECT_EQ(std::filesystem::is_symlink(folder / c.written), !written);
    if (written) {
      EXPECT_EQ(ReadExchangeFile(folder / c.written).line, 42);
    }
  }
}

// An empty saveFile cancels the save dialog, and nullopt kinds cancels the chooser; out.txt is
// never made. The import below meets the same cancelled chooser, so the bookmarks stay and nothing
// is shown.
TEST_F(NoteExchanger, ACancelAnywhereWritesNothing) {
  host_.dialogs.saveFile = QString();
  exchanger_.ExportNotes();
  host_.dialogs.saveFile = QString::fromStdString((folder_ / "out.txt").string());
  host_.kinds = std::nullopt;
  exchanger_.ExportNotes();
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.txt"));

  host_.dialogs.chosenFile = file("in.txt", u"[bookmarks]\n3=00000000000000AA|theirs\n");
  exchanger_.ImportNotes(TNoteExchanger::TImportMode::Import);
  EXPECT_EQ(lines(host_.notes.Bookmarks), "3=00000000000000FF|mine 8=00000000000000FF|also mine");
  EXPECT_TRUE(host_.shownLines.empty());
}

// "bad=1" is skipped and reported in one Information message. The file has no line, so -1 is
// shown.
TEST_F(NoteExchanger, ImportReplacesTheSameKeyAndKeepsTheOthers) {
  host_.dialogs.chosenFile = file("in.txt", u"[bookmarks]\n3=00000000000000AA|theirs\nbad=1\n");
  exchanger_.ImportNotes(TNoteExchanger::TImportMode::Import);
  EXPECT_EQ(lines(host_.notes.Bookmarks), "3=00000000000000AA|theirs 8=00000000000000FF|also mine");
  EXPECT_FALSE(host_.viewingOthersNotes());
  EXPECT_EQ(host_.shownLines, std::vector<std::int32_t>{-1});
  ASSERT_EQ(host_.dialogs.messages.size(), 1u);  // the line left out
  EXPECT_EQ(host_.dialogs.messages[0].kind, TMessageKind::Information);
}

// In both modes the refused file gives one message each, two in all, and the kinds chooser is
// never asked.
TEST_F(NoteExchanger, ARefusedFileIsToldAndChangesNothing) {
  std::ofstream(folder_ / "binary.txt", std::ios::binary)
      .write(
          "\x7F"
          "ELF\x02\x01\x00\x00",
          8);
  host_.dialogs.chosenFile = QString::fromStdString((folder_ / "binary.txt").string());
  const std::u16string settingsBefore = host_.settings.GetText();
  for (auto mode : {TNoteExchanger::TImportMode::Import, TNoteExchanger::TImportMode::View}) {
    exchanger_.ImportNotes(mode);
    EXPECT_EQ(lines(host_.notes.Bookmarks), "3=00000000000000FF|mine 8=00000000000000FF|also mine");
    EXPECT_EQ(host_.settings.GetText(), settingsBefore);
    EXPECT_FALSE(host_.viewingOthersNotes());
  }
  EXPECT_EQ(host_.dialogs.messages.size(), 2u);
  EXPECT_TRUE(host_.chooserMessages.empty());
}

// A view shows the file without asking for kinds. While viewing, Import and Export do nothing, and
// a second view replaces the first. The lines shown are 17 from [setting] and 23 from [settings].
TEST_F(NoteExchanger, AViewShowsListsOfItsOwnUntilRevert) {
  const std::u16string settingsBefore = host_.settings.GetText();
  host_.dialogs.chosenFile = file("a.txt", u"[bookmarks]\n5=00000000000000AA|first\n[setting]\nline=17\n");
  exchanger_.ImportNotes(TNoteExchanger::TImportMode::View);
  EXPECT_TRUE(host_.viewingOthersNotes());
  EXPECT_EQ(lines(host_.shown().Bookmarks), "5=00000000000000AA|first");
  EXPECT_TRUE(host_.chooserMessages.empty());  // a view takes every kind without asking

  // While viewing: no import, no export; another view shows the other file.
  exchanger_.ImportNotes(TNoteExchanger::TImportMode::Import);
  host_.dialogs.saveFile = QString::fromStdString((folder_ / "out.txt").string());
  exchanger_.ExportNotes();
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.txt"));
  host_.dialogs.chosenFile = file("b.txt", u"[bookmarks]\n6=00000000000000AA|second\n[settings]\nline=23\n");
  exchanger_.ImportNotes(TNoteExchanger::TImportMode::View);
  EXPECT_EQ(lines(host_.shown().Bookmarks), "6=00000000000000AA|second");
  EXPECT_EQ(host_.shownLines, (std::vector<std::int32_t>{17, 23}));
  // The reader's notes and the book's settings never saw the views.
  EXPECT_EQ(lines(host_.notes.Bookmarks), "3=00000000000000FF|mine 8=00000000000000FF|also mine");
  EXPECT_EQ(host_.settings.GetText(), settingsBefore);

  exchanger_.RevertNotes();
  EXPECT_FALSE(host_.viewingOthersNotes());
  EXPECT_EQ(lines(host_.shown().Bookmarks), "3=00000000000000FF|mine 8=00000000000000FF|also mine");
}

// Outside a view, revert leaves the just-added note 9 and shows nothing.
TEST_F(NoteExchanger, RevertOutsideAViewDoesNothing) {
  addBookmark(host_.notes.Bookmarks, 9, u"just made");
  exchanger_.RevertNotes();
  EXPECT_EQ(lines(host_.notes.Bookmarks),
            "3=00000000000000FF|mine 8=00000000000000FF|also mine 9=00000000000000FF|just made");
  EXPECT_TRUE(host_.shownLines.empty());
}

}  // namespace
}  // namespace sorvane
