#include "engine/annotationstore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "engine/vdbpool.h"
#include "engine/widestrings.h"
#include "engine/widetext.h"
#include "tests/support/bookmaker.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

// Pages with ids, a page without one, and text before the first page.
const std::vector<std::u16string> kPagedBook = {
    u"序言在前",           u"<PN id=p1>學而時習之", u"不亦說乎",       u"有朋自遠方來",
    u"<PN id=p2>不亦樂乎", u"人不知而不慍",         u"<PN>不亦君子乎", u"其為人也孝弟",
};
const std::vector<std::u16string> kPlainBook = {u"序言在前", u"學而時習之", u"不亦說乎", u"有朋自遠方來",
                                                u"不亦樂乎"};

std::unique_ptr<TSorvaneDB> writeBook(const std::filesystem::path& file,
                                      const std::vector<std::u16string>& lines) {
  bookwriter::BookOptions options;
  options.title = u"Notes Book";
  bookwriter::makeBook(lines, options).writeTo(file);
  return TSorvaneDB::Create(file);
}

std::unique_ptr<TNote> makeNote(std::int32_t key, std::u16string text, std::int32_t attr) {
  auto note = std::make_unique<TNote>();
  note->Length = 2;
  note->Attr = attr;
  note->Text = std::move(text);
  note->Position = key;
  return note;
}

TNotes& listOf(TBookNotes& notes, std::u16string_view section) {
  if (section == kBookmarksSection) return notes.Bookmarks;
  if (section == kMarkersSection) return notes.Markers;
  if (section == kUserLinksSection) return notes.UserLinks;
  return notes.TextNotes;
}

// The lines of a section as the file holds them.
std::vector<std::u16string> sectionLines(const std::filesystem::path& file, std::u16string_view section) {
  const TMemIniFile ini(file);
  const TWideStringList lines = ini.ReadSectionValues(section);
  std::vector<std::u16string> out;
  for (int i = 0; i < lines.GetCount(); ++i) out.push_back(lines.Get(i));
  return out;
}

std::shared_ptr<TAnnotationStore> openStore(const std::filesystem::path& settings, const TSorvaneDB& book) {
  auto store = std::make_shared<TAnnotationStore>();
  store->Open(std::make_unique<TMemIniFile>(settings), true, book);
  return store;
}

class AnnotationStore : public ::testing::Test {
 protected:
  std::filesystem::path settings() const { return folder_ / "book.vdb.ini"; }
  test::TempFolder folder_;
};

// Each kind of note, at a place on a page with an id, at a place outside every such page, and in a book
// without ids, is saved and read back at the same place with the same contents; the key written is the
// portable one exactly where a page with an id holds the place.
TEST_F(AnnotationStore, EveryKindOfNoteComesBackAtItsPlace) {
  struct Case {
    const char* what;
    bool pagedBook;
    std::u16string_view section;
    // The note's place in the book: a line, or the voff of a token's line start plus a step.
    std::int32_t line;
    std::int32_t step;
    bool portable;
  };
  const std::vector<Case> cases = {
      {"bookmark on a page", true, kBookmarksSection, 3, 0, true},
      {"text note on a page", true, kTextNotesSection, 5, 0, true},
      {"marker on a page", true, kMarkersSection, 2, 3, true},
      {"user link on a page", true, kUserLinksSection, 5, 1, true},
      {"bookmark before the first page", true, kBookmarksSection, 0, 0, false},
      {"text note on a page without an id", true, kTextNotesSection, 7, 0, false},
      {"marker before the first page", true, kMarkersSection, 0, 1, false},
      {"user link on a page without an id", true, kUserLinksSection, 7, 2, false},
      {"bookmark in a book without ids", false, kBookmarksSection, 2, 0, false},
      {"text note in a book without ids", false, kTextNotesSection, 3, 0, false},
      {"marker in a book without ids", false, kMarkersSection, 2, 2, false},
      {"user link in a book without ids", false, kUserLinksSection, 4, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder folder;
    const auto book = writeBook(folder / "book.vdb", c.pagedBook ? kPagedBook : kPlainBook);
    const bool byLine = PlaceOfSection(c.section) == TNotePlace::Line;
    const std::int32_t key = byLine ? c.line : book->text().linevoff(c.line) + 2 + c.step;
    const std::filesystem::path file = folder / "book.vdb.ini";
    {
      const auto store = openStore(file, *book);
      listOf(store->notes(), c.section).AddObject(key, makeNote(key, u"第一\t條", 0x123456));
      store->Save(*book);
    }
    const std::vector<std::u16string> lines = sectionLines(file, c.section);
    ASSERT_EQ(lines.size(), 1u);
    const std::u16string written = lines[0].substr(0, lines[0].find(u'='));
    if (c.portable)
      EXPECT_EQ(written.find(byLine ? u'#' : u'@'), 2u) << utf16ToUtf8(written);
    else
      EXPECT_EQ(written, IntToStr(key));

    const auto again = openStore(file, *book);
    TNotes& list = listOf(again->notes(), c.section);
    ASSERT_EQ(list.getcount(), 1);
    EXPECT_EQ(list.get(0), key);
    EXPECT_EQ(list.getnote(0)->Text, u"第一\t條");
    EXPECT_EQ(list.getnote(0)->Attr, 0x123456);
    EXPECT_EQ(list.getnote(0)->Length, 2);
  }
}

// Notes written under portable keys (by an earlier run, or by another reader's program) are read at their
// places and stay in the file through an opening and a save; so do the lines the book cannot place: a page
// id this edition does not have, a key that is no number. Nothing is turned into a note at 0.
TEST_F(AnnotationStore, PortableAndUnplacedKeysSurviveOpeningAndSaving) {
  const auto book = writeBook(folder_ / "book.vdb", kPagedBook);
  const std::u16string line3 = book->makepnlineaddress(3);
  const std::int32_t voff = book->text().linevoff(5) + 3;
  const std::u16string offset = book->makepnaddress(voff);
  ASSERT_EQ(line3, u"p1#2");
  ASSERT_EQ(offset.substr(0, 3), u"p2@");
  {
    TMemIniFile ini(settings());
    ini.WriteString(kBookmarksSection, line3, u"0000000000FF0000|書籤");
    ini.WriteString(kBookmarksSection, u"gone#3", u"0000000000FF0000|舊版的書籤");
    ini.WriteString(kMarkersSection, offset, u"0000000400FFFF7F|");
    ini.WriteString(kMarkersSection, u"gone@12", u"0000000400FFFF7F|");
    ini.WriteString(kUserLinksSection, u"note", u"0000000300000001|http://example.org");
    ini.WriteString(kTextNotesSection, u"#4", u"0000000000000000|無 id 的頁");
    ini.UpdateFile();
  }
  {
    const auto store = openStore(settings(), *book);
    TBookNotes& notes = store->notes();
    ASSERT_EQ(notes.Bookmarks.getcount(), 1);
    EXPECT_EQ(notes.Bookmarks.get(0), 3);
    EXPECT_EQ(notes.Bookmarks.getnote(0)->Text, u"書籤");
    ASSERT_EQ(notes.Markers.getcount(), 1);
    EXPECT_EQ(notes.Markers.get(0), voff);
    EXPECT_EQ(notes.UserLinks.getcount(), 0);
    EXPECT_EQ(notes.TextNotes.getcount(), 0);
    store->Save(*book);
  }
  const auto has = [&](std::u16string_view section, std::u16string_view line) {
    const std::vector<std::u16string> lines = sectionLines(settings(), section);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has(kBookmarksSection, u"p1#2=0000000000FF0000|書籤"));
  EXPECT_TRUE(has(kBookmarksSection, u"gone#3=0000000000FF0000|舊版的書籤"));
  EXPECT_TRUE(has(kMarkersSection, offset + u"=0000000400FFFF7F|"));
  EXPECT_TRUE(has(kMarkersSection, u"gone@12=0000000400FFFF7F|"));
  EXPECT_TRUE(has(kUserLinksSection, u"note=0000000300000001|http://example.org"));
  EXPECT_TRUE(has(kTextNotesSection, u"#4=0000000000000000|無 id 的頁"));
  EXPECT_EQ(sectionLines(settings(), kBookmarksSection).size(), 2u);
}

// Keys compare without regard to case in the settings file: two pages whose ids differ only in case would
// write one key twice, and the second note would replace the first. The second keeps its number.
TEST_F(AnnotationStore, PagesWhoseIdsDifferOnlyInCaseKeepBothNotes) {
  const auto book = writeBook(folder_ / "book.vdb", {u"<PN id=a>學而時習之", u"<PN id=A>不亦說乎"});
  ASSERT_EQ(book->makepnlineaddress(0), u"a#0");
  ASSERT_EQ(book->makepnlineaddress(1), u"A#0");
  {
    const auto store = openStore(settings(), *book);
    store->notes().Bookmarks.AddObject(0, makeNote(0, u"one", 1));
    store->notes().Bookmarks.AddObject(1, makeNote(1, u"two", 2));
    store->Save(*book);
  }
  const auto again = openStore(settings(), *book);
  ASSERT_EQ(again->notes().Bookmarks.getcount(), 2);
  EXPECT_EQ(again->notes().Bookmarks.getnote(0)->Text, u"one");
  EXPECT_EQ(again->notes().Bookmarks.getnote(1)->Text, u"two");
}

TEST_F(AnnotationStore, OnlyAStoreWithoutAPlaceToGoWarnsAndOnlyOnce) {
  const auto book = writeBook(folder_ / "book.vdb", kPlainBook);
  TAnnotationStore writable;
  writable.Open(std::make_unique<TMemIniFile>(settings()), true, *book);
  EXPECT_FALSE(writable.takeUnsavedWarning());
  for (const bool withFile : {true, false}) {
    SCOPED_TRACE(withFile);
    TAnnotationStore stuck;
    stuck.Open(withFile ? std::make_unique<TMemIniFile>(settings()) : nullptr, false, *book);
    EXPECT_FALSE(stuck.writable());
    EXPECT_TRUE(stuck.takeUnsavedWarning());
    EXPECT_FALSE(stuck.takeUnsavedWarning());
  }
}

// One book file, one store: by whatever name the book was opened, for as long as someone holds it.
TEST_F(AnnotationStore, ThePoolHandsOutOneStorePerBookFile) {
  const auto first = writeBook(folder_ / "a.vdb", kPlainBook);
  const auto other = writeBook(folder_ / "b.vdb", kPlainBook);
  std::filesystem::create_symlink(folder_ / "a.vdb", folder_ / "link.vdb");
  const auto viaLink = TSorvaneDB::Create(folder_ / "link.vdb");

  std::shared_ptr<TAnnotationStore> store = OpenAnnotationStore(*first);
  EXPECT_FALSE(store->opened());
  EXPECT_EQ(OpenAnnotationStore(*viaLink), store);
  EXPECT_NE(OpenAnnotationStore(*other), store);
  store->Open(nullptr, false, *first);
  EXPECT_TRUE(OpenAnnotationStore(*first)->opened());
  store.reset();
  EXPECT_FALSE(OpenAnnotationStore(*first)->opened()) << "a store no one holds is gone";
}

// The reader killed while it writes a book's settings leaves the old file or the new one, each whole: the
// save writes a file beside it and renames it over the old one. The child's writes are cut short at each
// size by the file-size limit, whose signal ends it as a kill would.
TEST_F(AnnotationStore, ASaveKilledPartWayLeavesTheOldFileWhole) {
  const auto book = writeBook(folder_ / "book.vdb", kPagedBook);
  {
    const auto store = openStore(settings(), *book);
    store->notes().Bookmarks.AddObject(3, makeNote(3, u"舊的", 1));
    store->Save(*book);
  }
  const std::vector<std::uint8_t> old = test::readBytes(settings());
  const auto saveMany = [&] {
    const auto store = openStore(settings(), *book);
    for (std::int32_t line = 1; line < 8; ++line)
      store->notes().TextNotes.AddObject(line, makeNote(line, std::u16string(200, u'新'), 2));
    store->Save(*book);
  };
  const std::size_t newSize = [&] {
    test::TempFolder scratch;
    std::filesystem::copy_file(settings(), scratch / "copy.ini");
    const auto store = openStore(scratch / "copy.ini", *book);
    for (std::int32_t line = 1; line < 8; ++line)
      store->notes().TextNotes.AddObject(line, makeNote(line, std::u16string(200, u'新'), 2));
    store->Save(*book);
    return std::size_t(std::filesystem::file_size(scratch / "copy.ini"));
  }();
  ASSERT_GT(newSize, old.size());

  for (const rlim_t limit : {rlim_t(0), rlim_t(1), rlim_t(newSize / 2), rlim_t(newSize - 1)}) {
    SCOPED_TRACE(limit);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit cap{limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &cap);
      saveMany();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not stopped";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(test::readBytes(settings()), old);
  }
  // A whole save, after the stopped ones, leaves the new file and nothing of the stopped saves.
  saveMany();
  EXPECT_EQ(std::filesystem::file_size(settings()), newSize);
  EXPECT_EQ(folder_.entries(), (std::vector<std::string>{"book.vdb", "book.vdb.ini"}));
  EXPECT_EQ(openStore(settings(), *book)->notes().TextNotes.getcount(), 7);
}

}  // namespace
}  // namespace sorvane
