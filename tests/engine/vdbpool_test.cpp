/*
 * Tests the book pool, which hands out one shared, counted TSorvaneDB per book file. OpenDatabase
 * resolves a path or a bare name to a file and returns the pooled object with its count raised;
 * ReleaseDatabase lowers the count and frees the book at zero. Opening a book records the books it
 * names under 參考資料 in the back-link list, and opening a named book opens and holds the books that
 * name it. Each test runs between createdatabasepool and freedatabasepool, with books built in
 * memory by bookWriter and written to the pool's program folder. The last tests cover
 * scandatabases, which lists a folder's book headers.
 */
#include "engine/vdbpool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <random>

#include "engine/bookref.h"
#include "engine/errors.h"
#include "engine/inifile.h"
#include "engine/textcodec.h"
#include "tests/support/tagwriter.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

// Describes one generated book. names becomes the n value of a 參考資料 tag, and scandatabases reports
// sizeA minus sizeB as the size, so the defaults give 5000 - 1000 = 4000.
struct BookSpec {
  std::string identifier;
  std::u16string names;  // the books it names under 參考資料, a comma list
  std::u16string title = u"Book";
  std::uint32_t flags = 0;
  std::uint32_t sizeA = 5000, sizeB = 1000;
};

// Builds a book whose body is 本書. When names is set, a self-closing 參考資料 tag goes on a line before
// the body, and the attribute table holding its n values is written only in that case.
bookwriter::BookWriter bookWriter(const BookSpec& spec) {
  std::vector<std::u16string> lines = {u"本書"};
  if (!spec.names.empty()) lines.insert(lines.begin(), u"<參考資料 n=\"" + spec.names + u"\" />");
  // The same layout feeds both the text and the tag index, so the indexed positions match the
  // written text.
  const bookwriter::TextLayout layout = bookwriter::layoutText(lines, 256);
  const bookwriter::TagIndex index(layout);
  bookwriter::BookWriter w;
  w.header.identifier = spec.identifier;
  w.header.title = spec.title;
  w.header.flags = spec.flags;
  w.header.sizeA = spec.sizeA;
  w.header.sizeB = spec.sizeB;
  addText(w, layout, true);
  w.addSection(u"tags", index.tagsSection());
  if (!spec.names.empty())
    w.addSection(u"attributes",
                 bookwriter::directoryImage({{u"參考資料.n", index.denseTable(u"參考資料", u"n")}}));
  return w;
}

// Books are written to the program folder, where referring books are looked for by name.
class Pool : public ::testing::Test {
 protected:
  // Every test starts from a fresh pool whose program folder is the temporary folder, so bare
  // names are looked for among the books written there.
  void SetUp() override { createdatabasepool(options()); }
  // Frees whatever books a test left open, then clears the report hook, because tests install
  // hooks whose lambdas capture their own local vectors by reference.
  void TearDown() override {
    freedatabasepool();
    SetReportHook(nullptr);
  }
  // Appending an empty element gives the folder path a trailing separator.
  TBookPoolOptions options() const { return {dir_.path() / ""}; }
  // The file is named after the identifier, which is how bare names such as "one" find it.
  std::filesystem::path write(const BookSpec& spec) {
    const std::filesystem::path path = dir_ / (spec.identifier + ".vdb");
    bookWriter(spec).writeTo(path);
    return path;
  }
  // Returns the EEngineError message, or an empty string when OpenDatabase returns without
  // throwing, whether with a book or with nullptr.
  static std::string openError(const std::filesystem::path& name) {
    try {
      OpenDatabase(name);
    } catch (const EEngineError& e) {
      return e.what();
    }
    return "";
  }

  test::TempFolder dir_;
};

// The first open gives a count of 1. Each of the five other spellings below, through a parent
// folder, a symbolic link, or a bare name with or without the suffix, returns the same object, so
// the count reaches 6 while the pool holds one book. Five releases bring it back to 1, and only
// the sixth frees it.
TEST_F(Pool, OneObjectPerBookFileCountedAndFreedAtTheLastRelease) {
  const std::filesystem::path path = write({"one", u""});
  std::filesystem::create_directory(dir_ / "sub");
  std::filesystem::create_symlink(path, dir_ / "link.vdb");

  TSorvaneDB* book = OpenDatabase(path);
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->refcount(), 1);
  for (const std::filesystem::path& name : {path, dir_ / "sub" / ".." / "one.vdb", dir_ / "link.vdb",
                                            std::filesystem::path("one"), std::filesystem::path("one.vdb")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(OpenDatabase(name), book);
  }
  EXPECT_EQ(book->refcount(), 6);
  EXPECT_EQ(pooledcount(), 1);
  for (int i = 0; i < 5; ++i) ReleaseDatabase(book);
  EXPECT_EQ(book->refcount(), 1);
  EXPECT_EQ(pooledcount(), 1);
  ReleaseDatabase(book);
  EXPECT_EQ(pooledcount(), 0);
  // Releasing nullptr must not fail.
  ReleaseDatabase(nullptr);
}

TEST_F(Pool, MissingAndBadBooks) {
  // A missing name ending in ".vdb" raises, and the message carries the name exactly as given,
  // whether relative or absolute.
  EXPECT_EQ(openError("missing.vdb"), "Error Loading missing.vdb");
  EXPECT_EQ(openError(dir_ / "missing.vdb"), "Error Loading " + (dir_ / "missing.vdb").string());
  EXPECT_EQ(OpenDatabase("missing"), nullptr);
  EXPECT_EQ(OpenDatabase("missing.VDB"), nullptr);  // only ".vdb" itself raises

  TSorvaneDB* good = OpenDatabase(write({"good", u""}));
  bookwriter::BookWriter bad = bookWriter({"bad", u""});
  // Leaving the header checksum unfixed makes the open fail with the checksum message. The failed
  // open adds nothing to the pool and leaves the good book's count at 1.
  bad.header.fixChecksum = false;
  bad.writeTo(dir_ / "bad.vdb");
  EXPECT_EQ(openError("bad"), "CRC checksum error, vdb crashed");
  EXPECT_EQ(pooledcount(), 1);
  EXPECT_EQ(good->refcount(), 1);
}

// A bare name is tried in the current folder before the program folder. Books are told apart by
// their file, so two files with the same identifier in different folders are two objects.
TEST_F(Pool, NameAloneIsLookedForInTheCurrentFolderThenTheProgramFolder) {
  test::TempFolder current;
  const std::filesystem::path saved = std::filesystem::current_path();
  // Changes the process's current folder for this test; it is set back at the end.
  std::filesystem::current_path(current.path());
  write({"only", u""});
  TSorvaneDB* fromProgram = OpenDatabase("only");
  ASSERT_NE(fromProgram, nullptr);
  EXPECT_EQ(fromProgram->filename(), std::filesystem::canonical(dir_ / "only.vdb"));

  bookWriter({"only", u""}).writeTo(current / "only.vdb");
  TSorvaneDB* fromCurrent = OpenDatabase("only");
  ASSERT_NE(fromCurrent, nullptr);
  EXPECT_NE(fromCurrent, fromProgram);
  EXPECT_EQ(fromCurrent->filename(), std::filesystem::canonical(current / "only.vdb"));
  std::filesystem::current_path(saved);
}

// The seed list given to createdatabasepool keeps its entries. A book that names others adds one
// entry per named book, or appends itself to an existing value after a comma, and a second open of
// the same book adds nothing.
TEST_F(Pool, BacklinksAreRecordedOnceAndReferringBooksHeldWithTheBook) {
  TWideStringList lines;
  lines.Add(u"other=someone");
  // Replaces the pool from SetUp with one seeded by lines.
  createdatabasepool(options(), &lines);
  write({"bookA", u"bookB,bookC"});
  write({"bookB", u""});
  for (int i = 0; i < 2; ++i) {
    TSorvaneDB* a = OpenDatabase("bookA");
    ASSERT_NE(a, nullptr);
    // Nothing names bookA, so it holds no referring books.
    EXPECT_TRUE(a->referencedbooks().empty());
    ReleaseDatabase(a);
  }
  EXPECT_EQ(databasebacklinks()->GetTextStr(), u"other=someone\r\nbookB=bookA\r\nbookC=bookA\r\n");
  write({"bookD", u"bookB"});
  ReleaseDatabase(OpenDatabase("bookD"));
  EXPECT_EQ(databasebacklinks()->GetTextStr(), u"other=someone\r\nbookB=bookA,bookD\r\nbookC=bookA\r\n");
  EXPECT_EQ(pooledcount(), 0);

  // Opening bookB opens every book that names it, in back-link order, and holds each with one
  // count, so the pool then has 3 books.
  TSorvaneDB* b = OpenDatabase("bookB.vdb");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->referencedbooks().size(), 2u);
  EXPECT_EQ(b->referencedbooks()[0]->identifier(), "bookA");
  EXPECT_EQ(b->referencedbooks()[1]->identifier(), "bookD");
  EXPECT_EQ(b->referencedbooks()[0]->refcount(), 1);
  EXPECT_EQ(pooledcount(), 3);
  // A referring book opened on its own is the same object, with one more count.
  TSorvaneDB* a = OpenDatabase("bookA");
  EXPECT_EQ(a, b->referencedbooks()[0]);
  EXPECT_EQ(a->refcount(), 2);
  // Releasing bookB gives back its holds. bookD, held by nothing else, is freed, while bookA keeps
  // its own open.
  ReleaseDatabase(b);
  EXPECT_EQ(pooledcount(), 1);
  EXPECT_EQ(a->refcount(), 1);
  ReleaseDatabase(a);
  EXPECT_EQ(pooledcount(), 0);
}

// changedOnDisk detects a file replaced under a pooled book. The next open of the name makes a new
// object with a count of 1, and the old one lives on while bookB holds it.
TEST_F(Pool, ABookChangedOnDiskIsOpenedAfreshWhileItsHoldersKeepTheOldOne) {
  write({"bookA", u"bookB", u"First edition"});
  write({"bookB", u""});
  ReleaseDatabase(OpenDatabase("bookA"));  // records that bookA names bookB
  TSorvaneDB* b = OpenDatabase("bookB");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->referencedbooks().size(), 1u);
  TSorvaneDB* oldA = b->referencedbooks()[0];
  EXPECT_EQ(OpenDatabase("bookA"), oldA);
  // Gives back the extra count from the open just before, so only bookB holds oldA.
  ReleaseDatabase(oldA);

  // A new edition put in its place, as a copy and a rename do.
  bookWriter({"bookA", u"bookB", u"Second edition"}).writeTo(dir_ / "new.vdb");
  std::filesystem::rename(dir_ / "new.vdb", dir_ / "bookA.vdb");
  EXPECT_TRUE(oldA->changedOnDisk());
  TSorvaneDB* newA = OpenDatabase("bookA");
  ASSERT_NE(newA, nullptr);
  EXPECT_NE(newA, oldA);
  EXPECT_EQ(newA->title(), u"Second edition");
  EXPECT_EQ(newA->refcount(), 1);
  EXPECT_EQ(OpenDatabase("bookA"), newA);
  EXPECT_EQ(oldA->title(), u"First edition");  // still there for the book that holds it
  // The three are bookB, the old bookA it holds, and the new bookA.
  EXPECT_EQ(pooledcount(), 3);
  // The new bookA was opened twice, so it takes two releases to free it.
  ReleaseDatabase(newA);
  ReleaseDatabase(newA);
  EXPECT_EQ(pooledcount(), 2);
  // Releasing bookB frees the old bookA with it.
  ReleaseDatabase(b);
  EXPECT_EQ(pooledcount(), 0);
}

// A second holder keeps the very book it was given, also one whose file has changed since, and a book that
// is not in the pool gives no hold at all.
TEST_F(Pool, AHoldOnAPooledBookKeepsThatBookUntilItIsGivenBack) {
  // TBookRef::Open opens through the pool. Hold adds one count to the very pooled book it is
  // given, even after that book's file has changed. reset gives each count back, and the last one
  // frees the book.
  write({"one", u"", u"First edition"});
  TBookRef opened = TBookRef::Open(dir_ / "one.vdb");
  ASSERT_TRUE(opened);
  TSorvaneDB* first = opened.get();
  TBookRef second = TBookRef::Hold(first);
  EXPECT_EQ(second.get(), first);
  EXPECT_EQ(first->refcount(), 2);

  bookWriter({"one", u"", u"Second edition"}).writeTo(dir_ / "new.vdb");
  std::filesystem::rename(dir_ / "new.vdb", dir_ / "one.vdb");
  ASSERT_TRUE(first->changedOnDisk());
  TBookRef third = TBookRef::Hold(first);
  EXPECT_EQ(third.get(), first);
  opened.reset();
  second.reset();
  EXPECT_EQ(first->title(), u"First edition");
  EXPECT_EQ(pooledcount(), 1);
  third.reset();
  EXPECT_EQ(pooledcount(), 0);

  // Create makes a book outside the pool. Hold on it, or on nullptr, gives an empty reference and
  // leaves the count at 0.
  const std::unique_ptr<TSorvaneDB> outside = TSorvaneDB::Create(dir_ / "one.vdb");
  EXPECT_FALSE(TBookRef::Hold(outside.get()));
  EXPECT_FALSE(TBookRef::Hold(nullptr));
  EXPECT_EQ(outside->refcount(), 0);
}

// Eleven books name target, but only kMaxReferencedBooks of them are opened with it. The one at
// index 9 is r9, so r10 is left out, and the pool holds target plus ten referrers, 11 books.
TEST_F(Pool, AtMostTenReferringBooksAreOpened) {
  write({"target", u""});
  // Each referrer, r0 to r10, is opened and released once so that its back-link to target is
  // recorded.
  for (int i = 0; i < 11; ++i)
    ReleaseDatabase(OpenDatabase(write({std::string("r").append(std::to_string(i)), u"target"})));
  TSorvaneDB* target = OpenDatabase("target");
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(target->referencedbooks().size(), TSorvaneDB::kMaxReferencedBooks);
  EXPECT_EQ(target->referencedbooks()[9]->identifier(), "r9");
  EXPECT_EQ(pooledcount(), 11);
  ReleaseDatabase(target);
  EXPECT_EQ(pooledcount(), 0);
}

// The seeded entry names four referrers of target. gone has no file, broken has a version the
// reader refuses, good opens, and target is the book itself, which is not held as its own
// referrer. Over two rounds each failure is reported once, as "Error Loading" followed by the
// referrer's name and the open's message.
TEST_F(Pool, AReferringBookThatCannotBeOpenedIsSkippedAndReportedOnce) {
  TWideStringList lines;
  lines.Add(u"target=gone,broken,good,target");
  createdatabasepool(options(), &lines);
  std::vector<std::u16string> reports;
  // Collects every report text the pool sends.
  SetReportHook([&](const std::u16string& text) { reports.push_back(text); });
  write({"target", u"target"});  // it names itself, too
  write({"good", u""});
  bookwriter::BookWriter broken = bookWriter({"broken", u""});
  broken.header.version = 0x120101;
  broken.writeTo(dir_ / "broken.vdb");

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TSorvaneDB* target = OpenDatabase("target");
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->referencedbooks().size(), 1u);
    EXPECT_EQ(target->referencedbooks()[0]->identifier(), "good");
    EXPECT_EQ(target->refcount(), 1);
    // The two pooled books are target and good.
    EXPECT_EQ(pooledcount(), 2);
    ReleaseDatabase(target);
    EXPECT_EQ(pooledcount(), 0);
  }
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], u"Error Loading gone: Error Loading gone.vdb");
  EXPECT_EQ(reports[1], u"Error Loading broken: Need newer version of sorvane3.exe to open this vdb");
}

// Freeing the pool frees books whose counts never reach zero, here two that hold each other, and
// drops the back-link list.
TEST_F(Pool, FreeingThePoolFreesBooksStillHeld) {
  write({"x", u"y"});
  write({"y", u"x"});
  OpenDatabase("x");
  OpenDatabase("y");  // the two name each other and hold each other open
  EXPECT_EQ(pooledcount(), 2);
  freedatabasepool();
  EXPECT_EQ(pooledcount(), 0);
  EXPECT_EQ(databasebacklinks(), nullptr);
}

// A book file name that is no UTF-8 (here Latin-1) is listed with its bytes, and the listed path opens it;
// a book that names another one under such an identifier is found again through the back-link list, also
// after the list has been kept in a settings file.
TEST_F(Pool, BooksWhoseNamesAreNoUtf8AreListedOpenedAndFoundThroughBacklinks) {
  const std::string latin1 = "caf\xE9";
  write({latin1, u"target"});
  write({"target", u""});
  std::vector<TDbinfo> books;
  // The listed path keeps the name's raw bytes, and opening it gives the book whose identifier is
  // those same bytes.
  scandatabases(dir_.path(), false, books);
  ASSERT_EQ(books.size(), 2u);
  EXPECT_EQ(books[0].path.native(), (dir_ / (latin1 + ".vdb")).native());
  TSorvaneDB* listed = OpenDatabase(books[0].path);
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->identifier(), latin1);
  ReleaseDatabase(listed);

  // Writes each back-link as a key and value in a settings file, reads the section back and seeds
  // a new pool with it. The Latin-1 identifier must survive this round trip for target to find its
  // referrer without any report.
  TMemIniFile settings(dir_ / "settings.ini");
  const TWideStringList& backlinks = *databasebacklinks();
  for (int i = 0; i < backlinks.GetCount(); ++i)
    settings.WriteString(u"backlink", backlinks.Names(i), backlinks.ValueFromIndex(i));
  settings.UpdateFile();
  const TWideStringList stored = TMemIniFile(dir_ / "settings.ini").ReadSectionValues(u"backlink");
  createdatabasepool(options(), &stored);
  std::vector<std::u16string> reports;
  SetReportHook([&](const std::u16string& text) { reports.push_back(text); });
  TSorvaneDB* target = OpenDatabase("target");
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(target->referencedbooks().size(), 1u);
  EXPECT_EQ(target->referencedbooks()[0]->identifier(), latin1);
  EXPECT_TRUE(reports.empty());
  ReleaseDatabase(target);
}

// scandatabases reads the headers of the .vdb files in a folder into books and returns the sum of
// their sizes. A two-byte file, a file without the suffix and a folder named .vdb are left out,
// and hidden books are listed only when the second argument is true.
TEST(BookList, ScanReadsTheHeadersOfAFoldersBooks) {
  test::TempFolder dir;
  // Writes a book and sets its access and modification times to one fixed local time, so that
  // filedate can be checked. A tm_isdst of -1 lets mktime decide whether daylight saving applies.
  const auto write = [&](const std::string& file, BookSpec spec) {
    bookWriter(spec).writeTo(dir / file);
    struct tm noon {};
    noon.tm_year = 120;  // 2020-01-02, local noon
    noon.tm_mday = 2;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const std::time_t when = std::mktime(&noon);
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, (dir / file).c_str(), times, 0);
  };
  write("b.vdb", {"b", u"", u"乙書", TSorvaneDB::kFlagHidden, 3000, 1000});
  write("a.vdb", {"a", u"", u"甲書", 0, 5000, 1000});
  write("c.vdb", {"c", u"", u"丙書", TSorvaneDB::kFlagDictionary, 900, 1000});
  test::writeBytes(dir / "junk.vdb", {'n', 'o'});
  test::writeBytes(dir / "notes.txt", {'x'});
  std::filesystem::create_directory(dir / "folder.vdb");

  std::vector<TDbinfo> books;
  // Without hidden books, a gives 5000 - 1000 = 4000 and c gives 900 - 1000 = -100, so the sum is
  // 3900; a negative size is kept as it is.
  EXPECT_EQ(scandatabases(dir.path(), false, books), 4000 - 100);
  ASSERT_EQ(books.size(), 2u);
  const TDbinfo& a = books[0];
  EXPECT_EQ(a.title, u"甲書");
  EXPECT_EQ(a.path, dir / "a.vdb");
  EXPECT_EQ(a.version, 0x110726);
  EXPECT_EQ(a.size, 4000);
  EXPECT_DOUBLE_EQ(a.filedate, 43832.5);
  EXPECT_EQ(a.hits, 0);
  EXPECT_EQ(books[1].title, u"丙書");
  EXPECT_EQ(books[1].size, -100);

  // With hidden books, b adds 3000 - 1000 = 2000 and is listed between a and c.
  EXPECT_EQ(scandatabases(dir.path(), true, books), 4000 - 100 + 2000);
  ASSERT_EQ(books.size(), 3u);
  EXPECT_EQ(books[1].title, u"乙書");
  // Each scan lists afresh: a folder without books leaves the list empty.
  EXPECT_EQ(scandatabases(dir / "none", true, books), 0);
  EXPECT_TRUE(books.empty());
}

// A book with a newer version is listed. A header whose checksum no longer matches, a book with
// sizeA 0, and random bytes are not. The sum counts good's 4000 and newer's 2000.
TEST(BookList, ScanLeavesOutFilesWhoseHeaderIsNoBooks) {
  test::TempFolder dir;
  bookWriter({"good", u"", u"好書", 0, 5000, 1000}).writeTo(dir / "good.vdb");
  bookwriter::BookWriter newer = bookWriter({"newer", u"", u"新書", 0, 3000, 1000});
  newer.header.version = 0x120101;
  newer.writeTo(dir / "newer.vdb");
  std::vector<std::uint8_t> crashed = bookWriter({"crashed", u"", u"壞書", 0, 5000, 1000}).build();
  crashed[140] ^= 0x20;  // the title changed under the checksum
  test::writeBytes(dir / "crashed.vdb", crashed);
  bookwriter::BookWriter noSize = bookWriter({"nosize", u"", u"無量", 0, 5000, 1000});
  noSize.header.sizeA = 0;
  noSize.writeTo(dir / "nosize.vdb");
  // A fixed seed gives the same noise in every run.
  std::mt19937 random(11);
  std::vector<std::uint8_t> noise(4096);
  for (std::uint8_t& b : noise) b = std::uint8_t(random());
  test::writeBytes(dir / "x.vdb", noise);

  // A book from a later reader is a book: listed, and its open says what it needs.
  std::vector<TDbinfo> books;
  EXPECT_EQ(scandatabases(dir.path(), true, books), 4000 + 2000);
  std::vector<std::u16string> titles;
  for (const TDbinfo& book : books) titles.push_back(book.title);
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"好書", u"新書"}));
}

}  // namespace
}  // namespace sorvane
