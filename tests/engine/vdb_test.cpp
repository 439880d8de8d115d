#include "engine/vdb.h"

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "engine/errors.h"
#include "tests/support/bookwriter.h"
#include "tests/support/tempfolder.h"
#include "tests/support/textwriter.h"

namespace sorvane {
namespace {

using bookwriter::BookWriter;
using bookwriter::ByteVec;
using bookwriter::TableItem;
using bookwriter::TableOptions;

// A small book with a few sections of every table shape the reader meets.
BookWriter sampleBook() {
  BookWriter w;
  TableOptions named;
  named.withNames = true;
  w.addSection(u"tags", bookwriter::blockTableImage(
                            {{bookwriter::packedListImage(std::vector<std::uint32_t>{1, 9}), u"PN", 0},
                             {bookwriter::packedListImage(std::vector<std::uint32_t>{5, 12}), u"/PN", 0}},
                            named));
  TableOptions content;
  content.contentOrder = true;
  w.addSection(u"tokens",
               bookwriter::blockTableImage(
                   {{bookwriter::wideZ(u"書"), u"", 0}, {bookwriter::wideZ(u"經"), u"", 0}}, content));
  TableOptions keyed;
  keyed.itemSize = 4;
  keyed.withKeys = true;
  w.addSection(u"attributes",
               bookwriter::blockTableImage({{{1, 0, 0, 0}, u"", 3}, {{2, 0, 0, 0}, u"", 1}}, keyed));
  addText(w, bookwriter::layoutText({u"<PN id=1>書經", u"  first line", u"second, <HL>line</HL>"}, 32), true);
  return w;
}

std::string openError(const std::filesystem::path& path) {
  try {
    TSorvaneDB::Create(path);
  } catch (const EEngineError& e) {
    return e.what();
  }
  return "";
}

TEST(BookOpen, OutcomesOfTheHeaderChecks) {
  test::TempFolder dir;
  struct Case {
    const char* name;
    std::uint32_t version;
    bool goodChecksum;
    std::optional<std::uint32_t> sizeA;
    std::uint32_t blockSize;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"good book", 0x110726, true, {}, 32, ""},
      {"old book, no checksum compared", 0x050901, false, {}, 32, ""},
      {"first checksummed version", 0x050902, false, {}, 32, "CRC checksum error, vdb crashed"},
      {"first checksummed version, good", 0x050902, true, {}, 32, ""},
      {"too new", 0x110727, true, {}, 32, "Need newer version of sorvane3.exe to open this vdb"},
      {"version above six digits", 0x8A110726, true, {}, 32, "vdb header error"},
      {"version with a hex letter", 0x11072A, true, {}, 32, "vdb header error"},
      {"version month 13", 0x111326, true, {}, 32, "vdb header error"},
      {"version day 0", 0x050900, false, {}, 32, "vdb header error"},
      {"bad checksum", 0x110726, false, {}, 32, "CRC checksum error, vdb crashed"},
      {"size field A = 0", 0x110726, true, 0u, 0x8000, "vdb header error"},
      {"text block size 0", 0x110726, true, {}, 0, "vdb damaged: text block size out of range"},
      {"absurd text block size", 0x110726, true, {}, 0x7FFFFFFF, "vdb damaged: text block size out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BookWriter w = sampleBook();
    w.header.version = c.version;
    w.header.sizeA = c.sizeA;
    w.header.blockSize = c.blockSize;
    ByteVec bytes = w.build();
    if (!c.goodChecksum) bytes[252] ^= 0x5A;
    const auto path = dir / "book.vdb";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_EQ(openError(path), c.error);
  }
  std::ofstream(dir / "short.vdb") << std::string(200, 'x');
  EXPECT_EQ(openError(dir / "short.vdb"), "vdb header error");
  // A file of random bytes is no book, not one from a later reader.
  std::mt19937 random(7);
  std::vector<std::uint8_t> noise(4096);
  for (std::uint8_t& b : noise) b = std::uint8_t(random());
  test::writeBytes(dir / "noise.vdb", noise);
  EXPECT_EQ(openError(dir / "noise.vdb"), "vdb header error");
  EXPECT_TRUE(TSorvaneDB::Create(dir / "missing.vdb")->failed());
}

TEST(BookOpen, ReadsHeaderAndSections) {
  test::TempFolder dir;
  BookWriter w = sampleBook();
  w.header.identifier = "book-id";
  w.header.title = u"四庫全書";
  w.header.sizeA = 1000;
  w.header.sizeB = 1300;
  w.header.lineCount = 77;
  w.header.flags = TSorvaneDB::kFlagHeader1;
  w.header.scriptFlag = 1;
  w.writeTo(dir / "a.vdb");

  auto db = TSorvaneDB::Create(dir / "a.vdb");
  EXPECT_FALSE(db->failed());
  EXPECT_EQ(db->identifier(), "book-id");
  EXPECT_EQ(db->title(), u"四庫全書");
  EXPECT_EQ(db->booksize(), -300);
  EXPECT_EQ(db->linecount(), 77u);
  EXPECT_EQ(db->headerflag1(), 1);
  EXPECT_TRUE(db->simplified());
  EXPECT_TRUE(db->filedate().has_value());
  EXPECT_EQ(db->sectionlist().CommaText(), u"attributes,source,tables,tags,tokens");
  const Bytes tags = db->sectionaddress(std::size_t(db->sectionlist().GetObject(3)));
  EXPECT_EQ(TROMBlocks(tags).indexofname(u"PN"), 1);
  EXPECT_EQ(db->tags().count(), 2);
  EXPECT_EQ(db->tags().indexofname(u"/PN"), 0);
  EXPECT_EQ(db->tokens().indexof(u"經"), 1);
  ASSERT_NE(db->attributes(), nullptr);
  EXPECT_EQ(db->attributes()->indexofkey(3), 1);
  // Absent sections read as empty tables; absent attribute sections stay absent.
  EXPECT_EQ(db->caches().count(), 0);
  EXPECT_EQ(db->topics().count(), 0);
  EXPECT_EQ(db->resources().getitembyname(u"x").data(), nullptr);
  EXPECT_EQ(db->attributessorted(), nullptr);
  EXPECT_EQ(db->sectionaddress(1u << 30).size(), 0u);
}

TEST(BookOpen, HeaderOnlyOpenChecksNothingAndCutsTheTitle) {
  test::TempFolder dir;
  BookWriter w = sampleBook();
  w.header.version = 0x120101;  // too new for a full open
  w.header.fixChecksum = false;
  w.header.title = u"0123456789012345678901234567890123456789";
  w.header.flags = TSorvaneDB::kFlagDictionary | TSorvaneDB::kFlagHidden;
  w.writeTo(dir / "new.vdb");
  auto db = TSorvaneDB::CreateHeader(dir / "new.vdb");
  EXPECT_EQ(db->title(), u"0123456789012345678901234567890");
  EXPECT_EQ(db->versionstamp(), 0x120101u);
  EXPECT_TRUE(db->treeschemes());
  EXPECT_TRUE(db->hidden());
  EXPECT_THROW(TSorvaneDB::Create(dir / "new.vdb"), EEngineError);

  std::ofstream(dir / "tiny.vdb") << "vdb";
  EXPECT_THROW(TSorvaneDB::CreateHeader(dir / "tiny.vdb"), EEngineError);
  EXPECT_THROW(TSorvaneDB::CreateHeader(dir / "none.vdb"), EEngineError);
}

TEST(BookOpen, SynonymsFromTheSideFile) {
  test::TempFolder dir;
  sampleBook().writeTo(dir / "a.vdb");
  sampleBook().writeTo(dir / "b.vdb");
  sampleBook().writeTo(dir / "c.vdb");
  // UTF-16LE with a byte-order mark, and UTF-8 without one.
  std::u16string text = u"\uFEFF國=国,國\r\nno equals sign\r\n書=书=書\r\n";
  test::writeBytes(dir / "a.syn", std::vector<std::uint8_t>(
                                      reinterpret_cast<const std::uint8_t*>(text.data()),
                                      reinterpret_cast<const std::uint8_t*>(text.data() + text.size())));
  const std::string utf8 = "\xE5\x9C\x8B=\xE5\x9B\xBD\nLatin=latin,LATIN\n";
  test::writeBytes(dir / "b.syn", std::vector<std::uint8_t>(utf8.begin(), utf8.end()));

  auto a = TSorvaneDB::Create(dir / "a.vdb");
  EXPECT_EQ(a->synonym(u"國"), u"国,國");
  EXPECT_EQ(a->synonym(u"書"), u"书=書");
  EXPECT_EQ(a->synonym(u"no equals sign"), u"no equals sign");
  EXPECT_EQ(a->synonym(u"經"), u"經");
  auto b = TSorvaneDB::Create(dir / "b.vdb");
  EXPECT_EQ(b->synonym(u"國"), u"国");
  EXPECT_EQ(b->synonym(u"latin"), u"latin,LATIN");
  auto c = TSorvaneDB::Create(dir / "c.vdb");
  EXPECT_EQ(c->synonym(u"國"), u"國");
}

// A delta of a packed list in 7-bit groups, low group first, continuation bytes marked by bit 7.
void putDelta(ByteVec& out, std::uint32_t delta) {
  out.push_back(std::uint8_t(delta & 0x7F));
  for (delta >>= 7; delta != 0; delta >>= 7) out.push_back(std::uint8_t(0x80 | (delta & 0x7F)));
}

TEST(BookOpen, ASectionWithADamagedExtentHasNoOffset) {
  // Root directory "a", "b" and its names table, whose end offsets wrap below 0 and back: the items of "a"
  // and "b" end before they begin, the names table is whole.
  TableOptions sortedNames;
  sortedNames.contentOrder = true;
  const ByteVec names = bookwriter::blockTableImage(
      {{bookwriter::wideZ(u"a"), u"", 0}, {bookwriter::wideZ(u"b"), u"", 0}}, sortedNames);
  ByteVec data = {1, 2, 3, 4, 5, 6, 7, 8};
  data.insert(data.end(), names.begin(), names.end());
  ByteVec ends;
  putDelta(ends, 0xFFFFFFF0u);  // end of "a": -16
  putDelta(ends, 24);           // end of "b": 8
  putDelta(ends, std::uint32_t(names.size()));
  ByteVec file = BookWriter().build();
  file.resize(256);
  for (std::uint32_t word : {3u | TROMBlocks::kHasNames, 0u, std::uint32_t(data.size()), 0u})
    bookwriter::putU32(file, word);
  file.insert(file.end(), data.begin(), data.end());
  bookwriter::putU32(file, std::uint32_t(ends.size()));
  file.insert(file.end(), ends.begin(), ends.end());
  bookwriter::putU32At(file, 252, bookwriter::headerChecksum(file));

  test::TempFolder dir;
  test::writeBytes(dir / "book.vdb", file);
  // The section list is read (under the sanitizers, without an offset taken from a null address); the book
  // has no text tables, so the open then stops.
  EXPECT_THROW(TSorvaneDB::Create(dir / "book.vdb"), EEngineError);
}

// Reads everything an open book exposes, the way later readers walk it.
void walk(const TSorvaneDB& db) {
  for (const TROMBlocks* t : {&db.rootdirectory(), &db.tags(), &db.tokens(), &db.caches(), &db.topics(),
                              &db.resources(), db.attributes(), db.attributessorted()}) {
    if (!t) continue;
    for (std::int32_t i = 0; i < t->count(); ++i) {
      const Bytes item = t->getitem(i);
      volatile std::uint8_t sink = 0;
      for (std::uint8_t b : item) sink = sink + b;
      t->getname(i);
      t->getkey(i);
    }
    t->indexof(u"書");
    t->indexofname(u"PN");
    t->indexofkey(3);
  }
  for (std::int32_t line = -1; line <= std::int32_t(db.linecount()) + 1; ++line) {
    db.text().getline(line, 0);
    db.text().linevoff(line);
  }
  for (std::int32_t voff = -1; voff < 40; ++voff) {
    db.text().getvofftext(voff, 3, 1);
    db.text().linebyvoff(voff);
  }
}

TEST(BookOpen, DamagedBooksFailCleanlyOrOpenWithinTheFile) {
  test::TempFolder dir;
  BookWriter w = sampleBook();
  const ByteVec good = w.build();
  const auto path = dir / "damaged.vdb";
  const auto tryOpen = [&](const ByteVec& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    try {
      auto db = TSorvaneDB::Create(path);
      walk(*db);
    } catch (const EEngineError&) {
    }
  };
  const auto withChecksum = [](ByteVec bytes) {
    if (bytes.size() >= 256) bookwriter::putU32At(bytes, 252, bookwriter::headerChecksum(bytes));
    return bytes;
  };
  // Truncated at every length.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    SCOPED_TRACE(cut);
    tryOpen(ByteVec(good.begin(), good.begin() + std::ptrdiff_t(cut)));
  }
  // Each 32-bit word after the header patched with values that break counts and offsets.
  for (std::size_t off = 256; off + 4 <= good.size(); ++off) {
    for (std::uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000000u, 0x00001000u}) {
      SCOPED_TRACE(testing::Message() << off << " = " << v);
      ByteVec bytes = good;
      bookwriter::putU32At(bytes, off, v);
      tryOpen(bytes);
    }
  }
  // Random bytes flipped, with the header checksum made good again so the damage reaches the tables.
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    ByteVec bytes = good;
    for (int k = 0; k < 3; ++k) bytes[256 + rng() % (bytes.size() - 256)] ^= std::uint8_t(1 + rng() % 255);
    tryOpen(withChecksum(bytes));
  }
}

// A book cut short by another program while it is open: its lost bytes read as zeros, so every read gives
// an engine error or some text, and the book says that it changed on disk.
TEST(BookOpen, ABookCutShortWhileOpenReadsWithoutCrashingAndSaysItChanged) {
  BookWriter w;
  const std::vector<std::u16string> lines(600, u"書經 first line, <HL>second</HL>");
  addText(w, bookwriter::layoutText(lines, 256), false);  // text over several pages of the mapping
  const ByteVec bytes = w.build();
  ASSERT_GT(bytes.size(), std::size_t(4 * ::sysconf(_SC_PAGESIZE)));
  for (const std::size_t keep : {std::size_t(0), TSorvaneDB::kHeaderSize, bytes.size() / 2}) {
    SCOPED_TRACE(keep);
    test::TempFolder dir;
    test::writeBytes(dir / "book.vdb", bytes);
    const auto db = TSorvaneDB::Create(dir / "book.vdb");
    EXPECT_FALSE(db->changedOnDisk());
    ASSERT_EQ(::truncate((dir / "book.vdb").c_str(), off_t(keep)), 0);
    try {
      walk(*db);
    } catch (const EEngineError&) {
    }
    EXPECT_TRUE(db->changedOnDisk());
  }
}

}  // namespace
}  // namespace sorvane
