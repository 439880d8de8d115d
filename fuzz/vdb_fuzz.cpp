// A whole book file: the full open and the header-only open of the input written to a file, then every table,
// item, name and key the open book exposes, and a few look-ups in each.

#include <memory>

#include "engine/errors.h"
#include "engine/vdb.h"
#include "fuzz/harness.h"
#include "fuzz/walks.h"
#include "tests/support/bookwriter.h"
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
  check(db.title().size() <= 31 && db.identifier().size() <= 32, "title and identifier stay in their fields");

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

void openWhole(const std::filesystem::path& path, std::size_t fileSize) {
  std::unique_ptr<TSorvaneDB> db;
  try {
    db = TSorvaneDB::Create(path);
  } catch (const EEngineError&) {
    return;
  }
  walkBook(*db, fileSize);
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
