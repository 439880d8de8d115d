/*
 * Tests the note-exchange functions: turning lists into exchange text, writing and reading
 * exchange files, and reading their line. It also tests merging a file into the reader's notes,
 * viewing a file in place of them and reverting to the book's settings, along with which keys are
 * accepted. The fixture fills own_ with two bookmarks, one marker and one text note. book_ plays
 * the book's settings, and keeper_ is the TPlainNoteSections that moves lists to and from ini
 * sections. fileOf parses encoded text without touching disk.
 */
#include "app/notes/noteexchange.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app/common/booksettings.h"
#include "engine/textcodec.h"
#include "engine/widestrings.h"
#include "tests/app/appfixture.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

void addNote(TNotes& list, std::int32_t key, std::u16string text, std::int32_t attr = 0xFF) {
  // add(key) returns the index at which the note object is then attached; the key is also stored
  // inside the note.
  const std::int32_t i = list.add(key);
  list.setobject(i, std::make_unique<TNote>(TNote{0, std::move(text), attr, key}));
}

std::string lines(const TNotes& list) {
  return test::noteLines(list);
}

// Every kind in kNoteLoadOrder is loaded from ini into notes, to see what an import or
// StoreOwnNotes left in the settings.
void loadAll(const TMemIniFile& ini, TBookNotes& notes) {
  TPlainNoteSections keeper;
  const TNoteListSet lists{&notes.Bookmarks, &notes.Markers, &notes.UserLinks, &notes.TextNotes};
  for (TNoteKind kind : kNoteLoadOrder) keeper.loadList(kind, ini, lists.of(kind));
}

TExchangeFile fileOf(std::u16string_view text) {
  const std::vector<std::uint8_t> bytes = encodeTextFile(text);
  return ReadExchangeBytes(bytes);
}

class NoteExchange : public ::testing::Test {
 protected:
  NoteExchange() {
    addNote(own_.Bookmarks, 3, u"mine");
    addNote(own_.Bookmarks, 8, u"also mine");
    addNote(own_.Markers, 120, u"");
    addNote(own_.TextNotes, 5, u"a\tnote");
  }

  TNoteListSet lists(TBookNotes& notes) {
    return {&notes.Bookmarks, &notes.Markers, &notes.UserLinks, &notes.TextNotes};
  }

  TBookNotes own_;
  TMemIniFile book_{std::filesystem::path()};
  TPlainNoteSections keeper_;
};

// Sections come out as markers, bookmarks and then textnotes, each followed by a blank line, and
// [settings] with the line comes last. A ticked kind with no notes is left out, such as markers in
// the first case and userlinks in the second. A tab in a note is written as \t.
TEST_F(NoteExchange, ExportWritesTheTickedKindsThatHaveNotesThenTheLine) {
  TBookNotes none;
  const struct {
    TBookNotes* notes;
    TNoteKinds kinds;
    std::u16string expected;
  } cases[] = {
      // Only markers ticked on a book without markers: only the line.
      {&none, {false, true, false, false}, u"[settings]\r\nline=57\r\n"},
      {&own_,
       {true, true, true, true},
       u"[markers]\r\n120=00000000000000FF|\r\n\r\n"
       u"[bookmarks]\r\n3=00000000000000FF|mine\r\n8=00000000000000FF|also mine\r\n\r\n"
       u"[textnotes]\r\n5=00000000000000FF|a\\tnote\r\n\r\n"
       u"[settings]\r\nline=57\r\n"},
      {&own_,
       {true, false, true, false},
       u"[bookmarks]\r\n3=00000000000000FF|mine\r\n8=00000000000000FF|also "
       u"mine\r\n\r\n[settings]\r\nline=57\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.expected));
    EXPECT_EQ(ExportNotesText(lists(*c.notes), c.kinds, 57, keeper_), c.expected);
  }
}

TEST_F(NoteExchange, AnExportedFileReadsBackWithItsLine) {
  test::TempFolder folder;
  const std::filesystem::path file = folder / "book.txt";
  // The lists read back must match own_, so default TNoteKinds is expected to export bookmarks,
  // markers and text notes here.
  WriteExchangeFile(file, ExportNotesText(lists(own_), {}, 57, keeper_));
  const TExchangeFile read = ReadExchangeFile(file);
  ASSERT_EQ(read.fault, TExchangeFault::None);
  EXPECT_EQ(read.line, 57);  // from [settings], which a reader's own settings file calls [setting]
  TBookNotes viewed;
  ViewNotes(*read.notes, lists(viewed), keeper_);
  EXPECT_EQ(lines(viewed.Bookmarks), lines(own_.Bookmarks));
  EXPECT_EQ(lines(viewed.Markers), lines(own_.Markers));
  EXPECT_EQ(lines(viewed.TextNotes), lines(own_.TextNotes));
}

// When both sections exist, [setting] wins. A missing line, one past 32 bits or a negative one all
// give -1.
TEST(NoteExchangeLine, IsReadFromSettingOrSettings) {
  const struct {
    std::u16string text;
    std::int32_t expected;
  } cases[] = {
      {u"[setting]\nline=5\n", 5},
      {u"[settings]\nline=7\n", 7},
      {u"[setting]\nline=5\n[settings]\nline=7\n", 5},
      {u"[bookmarks]\n3=\n", -1},
      {u"[setting]\nline=99999999999\n", -1},  // beyond 32 bits
      {u"[setting]\nline=-4\n", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.text));
    EXPECT_EQ(fileOf(c.text).line, c.expected);
  }
}

// Only bookmarks are ticked. Key 3 takes the file's note, 8 stays, 11 is added, and the result is
// listed in key order. The file's marker 700 is ignored.
TEST_F(NoteExchange, AnImportedKeyReplacesTheReadersOwnAndKeepsTheOthers) {
  const TExchangeFile file = fileOf(
      u"[bookmarks]\n3=00000000000000AA|theirs\n11=00000000000000AA|new\n"
      u"[markers]\n700=00000004000000AA|\n");
  ASSERT_EQ(file.fault, TExchangeFault::None);
  ImportNotes(*file.notes, {true, false, false, false}, lists(own_), book_, keeper_);
  EXPECT_EQ(lines(own_.Bookmarks),
            "3=00000000000000AA|theirs 8=00000000000000FF|also mine 11=00000000000000AA|new");
  EXPECT_EQ(lines(own_.Markers), "120=00000000000000FF|");  // not ticked
  // The book's settings hold the merged notes, which its window writes back.
  TBookNotes stored;
  loadAll(book_, stored);
  EXPECT_EQ(lines(stored.Bookmarks), lines(own_.Bookmarks));
}

// StoreOwnNotes first puts own_ into book_. ViewNotes then replaces every list in memory, so
// markers become empty because the file has none, and book_ stays as it was. RevertNotes reloads
// each kind from book_ and matches the snapshot taken before.
TEST_F(NoteExchange, ViewThenRevertGivesBackTheReadersListsUnchanged) {
  TBookNotes before;
  StoreOwnNotes(lists(own_), {}, book_, keeper_);
  loadAll(book_, before);
  const std::u16string bookBefore = book_.GetText();

  const TExchangeFile file = fileOf(u"[bookmarks]\n3=00000000000000AA|theirs\n[setting]\nline=9\n");
  ViewNotes(*file.notes, lists(own_), keeper_);
  EXPECT_EQ(lines(own_.Bookmarks), "3=00000000000000AA|theirs");
  EXPECT_EQ(lines(own_.Markers), "");
  EXPECT_EQ(book_.GetText(), bookBefore);  // the viewed notes never reach the book's settings

  RevertNotes(book_, lists(own_), keeper_);
  for (TNoteKind kind : kNoteLoadOrder) {
    SCOPED_TRACE(utf16ToUtf8(noteSection(kind)));
    EXPECT_EQ(lines(lists(own_).of(kind)), lines(lists(before).of(kind)));
  }
}

// "-5" is taken but "-1" is not, and both 2147483648 and 4294967296 are refused. A key with # or @
// is taken here only when it has text before the separator and an in-range number after the last
// one, as "#3" and "p1#" show.
TEST(NoteExchangeKeys, OnlyNumbersWithin32BitsAndAddressesAreTaken) {
  const struct {
    std::u16string key;
    bool taken;
  } cases[] = {
      {u"120", true},         {u"-5", true},          {u"p1#3", true},
      {u"p1@0", true},        {u"a#b#-2", true},      {u"-1", false},
      {u"4294967296", false}, {u"2147483648", false}, {u"p1#99999999999", false},
      {u"#3", false},         {u"abc", false},        {u"", false},
      {u"12a", false},        {u"$FF", false},        {u"p1#", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.key));
    EXPECT_EQ(isExchangeKey(c.key), c.taken);
  }
}

TEST(NoteExchangeFiles, AHostileFileIsRefusedWholeOrLosesOnlyItsBadLines) {
  test::TempFolder folder;
  const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return folder / name;
  };
  std::u16string manyLines = u"[bookmarks]\n";
  // The header plus 1,000,001 lines gives the "over a million lines" case.
  for (int i = 0; i < 1'000'001; ++i) manyLines += u"1=\n";
  const std::filesystem::path large = write("large.txt", {});
  // resize_file makes the file one byte over kMaxExchangeBytes without writing any content.
  std::filesystem::resize_file(large, kMaxExchangeBytes + 1);
  const std::filesystem::path fifo = folder / "fifo.txt";
  // Opening a FIFO for reading with no writer would block, and ReadExchangeFile is expected to
  // report it as Unreadable instead.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  const struct {
    std::string name;
    std::filesystem::path file;
    TExchangeFault fault;
    std::int64_t skipped;
    std::string bookmarks;
  } cases[] = {
      {"binary", write("binary.txt", {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0}), TExchangeFault::NotText, 0,
       ""},
      {"over 64 MiB", large, TExchangeFault::TooLarge, 0, ""},
      {"over a million lines", write("lines.txt", encodeTextFile(manyLines)), TExchangeFault::TooManyLines, 0,
       ""},
      {"a FIFO", fifo, TExchangeFault::Unreadable, 0, ""},
      {"missing", folder / "missing.txt", TExchangeFault::Unreadable, 0, ""},
      {"a folder", folder.path(), TExchangeFault::Unreadable, 0, ""},
      {"keys beyond 32 bits",
       write("keys.txt", encodeTextFile(u"[bookmarks]\n4294967296=00000000000000AA|big\n"
                                        u"7=00000000000000AA|kept\nx=1\n-1=\n[markers]\n99999999999=\n")),
       TExchangeFault::None, 4, "7=00000000000000AA|kept"},
      {"UTF-8 without a mark",
       write("utf8.txt", {'[', 'b', 'o', 'o', 'k', 'm', 'a', 'r', 'k', 's', ']', '\n', '2', '='}),
       TExchangeFault::None, 0, "2="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TExchangeFile read = ReadExchangeFile(c.file);
    EXPECT_EQ(read.fault, c.fault);
    EXPECT_EQ(read.skippedLines, c.skipped);
    // A refused file carries no notes, and only Unreadable is also expected to give a reason.
    if (c.fault != TExchangeFault::None) {
      EXPECT_EQ(read.notes, nullptr);  // nothing to import
      if (c.fault == TExchangeFault::Unreadable) {
        EXPECT_FALSE(read.reason.empty());
      }
      continue;
    }
    ASSERT_NE(read.notes, nullptr);
    TNotes bookmarks;
    bookmarks.setsorted(true);
    TPlainNoteSections().loadList(TNoteKind::Bookmarks, *read.notes, bookmarks);
    EXPECT_EQ(lines(bookmarks), c.bookmarks);
  }
}

}  // namespace
}  // namespace sorvane
