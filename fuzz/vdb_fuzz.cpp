// A whole book file: the full open and the header-only open of the input written to a file, then every table,
// item, name and key the open book exposes, and a few look-ups in each.

#include <memory>

#include "engine/errors.h"
#include "engine/vdb.h"
#include "fuzz/harness.h"
#include "fuzz/walks.h"
#include "tests/support/bookwriter.h"
#include "tests/support/tagwriter.h"
#include "tests/support/tempfolder.h"
#include "tests/support/textwriter.h"

namespace sorvane::fuzz {
namespace {

using bookwriter::BookWriter;
using bookwriter::ByteVec;
using bookwriter::TableItem;
using bookwriter::TableOptions;

void walkBook(const TSorvaneDB& db, std::size_t fileSize) {
  check(!db.failed(), "an opened book has not failed");
  const Bytes file = db.sectionaddress(0);
  check(file.size() == fileSize, "the mapping holds the whole file");
  check(db.identifier().size() <= 32, "the identifier stays in its field");
  // A book without a header title takes the text of its first "COLLECTION" occurrence, which may be longer.
  check(loadU16(db.header(), 128) == 0 || db.title().size() <= 31, "a header title stays in its field");

  const TWideStringList& sections = db.sectionlist();
  check(sections.GetCount() == db.rootdirectory().count(), "one section name per root item");
  for (int i = 0; i < sections.GetCount(); ++i) {
    const std::intptr_t offset = sections.GetObject(i);
    const Bytes item = db.rootdirectory().getitem(i);
    if (item.data() != nullptr) {
      check(offset >= 0 && std::size_t(offset) <= file.size() &&
                db.sectionaddress(std::size_t(offset)).data() == item.data(),
            "a section's offset addresses its item");
    } else {
      check(offset == -1, "a damaged section has no offset");
    }
  }

  walkTable(db.rootdirectory(), db.sectionaddress(TSorvaneDB::kHeaderSize), 1);
  const std::pair<std::u16string_view, const TROMBlocks*> tables[] = {
      {u"tags", &db.tags()},
      {u"tokens", &db.tokens()},
      {u"caches", &db.caches()},
      {u"topics", &db.topics()},
      {u"resources", &db.resources()},
      {u"attributes", db.attributes()},
      {u"attributes.sorted", db.attributessorted()}};
  for (const auto& [name, table] : tables) {
    if (table != nullptr) walkTable(*table, db.rootdirectory().getitembyname(name), 1);
  }
  check(db.synonym(u"書") == u"書", "without a side file a word is its own synonym");
}

// The accessors of tags, attributes, captions, links, headings and addresses, over every tag the book names
// and a spread of positions. A damaged table may refuse with EEngineError; nothing may read outside the file.
void walkTags(const TSorvaneDB& db) {
  for (std::int32_t i = 0; i < db.tags().count() && i < 8; ++i) {
    const std::u16string tag = db.tags().getname(i);
    for (std::int32_t n = 0; n <= 3; ++n) {
      const std::int32_t ref = db.tagref(tag, n);
      check(ref == -1 || db.decodetagref(ref).n == n, "a reference holds its occurrence number");
      db.tagtext(tag, n, 1);
      db.tagcaption(ref, 1, 0);
      db.gettag(ref);
      db.getattr(ref, u"id");
      db.lastkeyedref(ref, u"t");
      db.lastattrbefore(ref, u"t", 1000, 0);
      db.nodecaption(ref, u"");
    }
    db.findtagbyattr(tag, u"id", 5, u"1");
    db.findtagbyattr(tag, u"n", -50, u"");
    db.findcaption(tag, u"1", 0);
    db.counttag(tag, 0, 100);
  }
  db.findid(u"a_1");
  db.getbacklinks(u"a", u"b");
  db.resolvelinks(db, 0, u"", 100);
  TPackedList starts;
  db.attrpositions(u"id", u"1", starts);
  std::vector<std::int32_t> path;
  for (std::int32_t voff = 0; voff < 60; voff += 7) {
    db.treecaption(voff);
    db.gettagpath(u"PN,TREE", voff, path);
    db.expandtemplaterange(voff, voff + 20, 0, u"$*PN.id#;");
    db.headingat(voff);
    db.parsepnaddress(db.makepnaddress(voff));
    db.parsepnlineaddress(db.makepnlineaddress(voff / 7));
  }
}

void openWhole(const std::filesystem::path& path, std::size_t fileSize) {
  std::unique_ptr<TSorvaneDB> db;
  try {
    db = TSorvaneDB::Create(path);
  } catch (const EEngineError&) {
    return;
  }
  walkBook(*db, fileSize);
  try {
    walkTags(*db);
  } catch (const EEngineError&) {
  }
}

void openHeader(const std::filesystem::path& path, std::size_t fileSize) {
  std::unique_ptr<TSorvaneDB> db;
  try {
    db = TSorvaneDB::CreateHeader(path);
  } catch (const EEngineError&) {
    check(fileSize < TSorvaneDB::kHeaderSize, "the header-only open reads any file of a header's size");
    return;
  }
  check(fileSize >= TSorvaneDB::kHeaderSize, "the header-only open refuses a file shorter than a header");
  check(db->title().size() <= 31, "the header title has at most 31 characters");
  check(db->rootdirectory().count() == 0, "the header-only open reads no sections");
}

ByteVec list(std::vector<std::uint32_t> values) {
  return bookwriter::packedListImage(values);
}

ByteVec u32(std::uint32_t v) {
  ByteVec b;
  bookwriter::putU32(b, v);
  return b;
}

// A book with every table shape the sections use.
BookWriter richBook() {
  BookWriter w;
  TableOptions named;
  named.withNames = true;
  w.addSection(u"tags", bookwriter::blockTableImage({{list({1, 9, 40}), u"PN", 0},
                                                     {list({5, 12, 44}), u"/PN", 0},
                                                     {list({0}), u"COLLECTION", 0},
                                                     {list({3}), u"/COLLECTION", 0},
                                                     {list({2}), u"TREE", 0}},
                                                    named));
  TableOptions content;
  content.contentOrder = true;
  content.withKeys = true;
  w.addSection(u"tokens", bookwriter::blockTableImage({{bookwriter::wideZ(u"書"), u"", 3},
                                                       {bookwriter::wideZ(u"經"), u"", 1},
                                                       {bookwriter::wideZ(u"abc"), u"", 7}},
                                                      content));
  TableOptions keyed;
  keyed.itemSize = 4;
  keyed.withKeys = true;
  w.addSection(u"attributes",
               bookwriter::blockTableImage({{u32(1), u"", 3}, {u32(2), u"", 1}, {u32(9), u"", 8}}, keyed));
  TableOptions fixedNamed;
  fixedNamed.itemSize = 4;
  fixedNamed.withNames = true;
  w.addSection(u"attributes.sorted",
               bookwriter::blockTableImage({{u32(7), u"PN.id", 0}, {u32(9), u"TREE.s", 0}}, fixedNamed));
  TableOptions scan;
  scan.withNames = true;
  scan.namesContentOrder = false;
  w.addSection(
      u"topics",
      bookwriter::blockTableImage(
          {{bookwriter::blockTableImage({{bookwriter::wideZ(u"卷一"), u"", 0}}, TableOptions{}), u"juan", 0}},
          scan));
  TableOptions bytesOrder;
  bytesOrder.withNames = true;
  bytesOrder.compareType = 0;
  w.addSection(u"resources",
               bookwriter::blockTableImage({{ByteVec{0x89, 'P', 'N', 'G'}, u"logo.png", 0}}, bytesOrder));
  w.addSection(u"caches", bookwriter::blockTableImage({{bookwriter::wideZ(u"<PN id=1>"), u"PN", 0}}, named));
  addText(w,
          bookwriter::layoutText(
              {u"<COLLECTION>書經</COLLECTION>", u"<PN id=1>第一行", u"  second <HL>line</HL>"}, 32),
          true);
  return w;
}

// A book whose tags, attribute tables (keyed and dense), captions and link tables come from its text.
BookWriter taggedBook() {
  const bookwriter::TextLayout layout = bookwriter::layoutText(
      {u"<集>書名</集>", u"<樹 t=\"卷\" s=\"$卷\" />",
       u"<PN id=p1><卷 n=1 t=\"經.\">甲<LINK i=\"b?x\">乙</LINK>", u"<PN id=p2>丙</卷><卷 n=2 t=\"史.\">丁"},
      48);
  const bookwriter::TagIndex index(layout);
  BookWriter w;
  w.header.title = u"";
  addText(w, layout, true);
  w.addSection(u"tags", index.tagsSection());
  w.addSection(u"attributes", bookwriter::directoryImage({{u"PN.id", index.denseTable(u"PN", u"id")},
                                                          {u"卷.t", index.keyedTable(u"卷", u"t")},
                                                          {u"LINK.i", index.keyedTable(u"LINK", u"i")}}));
  w.addSection(u"attributes.sorted",
               bookwriter::directoryImage({{u"LINK.i", index.keyedTable(u"LINK", u"i")}}));
  w.addSection(u"caches", bookwriter::directoryImage({{u"卷", index.captionTable(u"卷", {u"一", u"二"})}}));
  return w;
}

// A book whose posting list is long enough to carry skip entries.
BookWriter longListBook() {
  std::vector<std::uint32_t> values;
  for (std::uint32_t v = 1; values.size() < 1400; v += 1 + v % 5) values.push_back(v);
  BookWriter w;
  TableOptions named;
  named.withNames = true;
  w.addSection(u"tokens",
               bookwriter::blockTableImage({{list(values), u"書", 0}, {list({4}), u"經", 0}}, named));
  addText(w, bookwriter::layoutText({u"書經", u"書"}, 64), false);
  return w;
}

}  // namespace

SORVANE_FUZZ_TARGET(vdb) {
  static const test::TempFolder folder;
  const std::filesystem::path path = folder / "book.vdb";
  std::vector<std::uint8_t> bytes(input.begin(), input.end());
  // The header checksum would turn nearly every changed input away before the tables are read, so it is
  // made good here; the checksum test itself is plain and has its own unit tests.
  if (bytes.size() >= TSorvaneDB::kHeaderSize)
    bookwriter::putU32At(bytes, 252, bookwriter::headerChecksum(bytes));
  test::writeBytes(path, bytes);
  openWhole(path, bytes.size());
  openHeader(path, bytes.size());
}

SORVANE_FUZZ_SEEDS(vdb) {
  std::vector<Seed> seeds;
  seeds.push_back({"rich", richBook().build()});
  seeds.push_back({"long-list", longListBook().build()});
  seeds.push_back({"tagged", taggedBook().build()});
  BookWriter old = richBook();
  old.header.version = 0x050901;
  old.header.compressed = 0;
  old.header.title = u"";
  seeds.push_back({"old", old.build()});
  BookWriter empty;
  empty.header.flags = TSorvaneDB::kFlagDictionary | TSorvaneDB::kFlagHidden;
  seeds.push_back({"empty", empty.build()});
  return seeds;
}

}  // namespace sorvane::fuzz
