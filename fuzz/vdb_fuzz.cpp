// A whole book file: the full open and the header-only open of the input written to a file, then every table,
// item, name and key the open book exposes, and a few look-ups in each; the text line by line and around
// voffs; and a few queries.

#include <algorithm>
#include <climits>
#include <memory>

#include "engine/attrtable.h"
#include "engine/errors.h"
#include "engine/search.h"
#include "engine/vdb.h"
#include "fuzz/harness.h"
#include "fuzz/walks.h"
#include "tests/support/bookwriter.h"
#include "tests/support/tagwriter.h"
#include "tests/support/tempfolder.h"
#include "tests/support/textwriter.h"
#include "tests/support/tokenwriter.h"

namespace sorvane::fuzz {
namespace {

using bookwriter::BookWriter;
using bookwriter::ByteVec;
using bookwriter::TableItem;
using bookwriter::TableOptions;

const std::u16string_view kQueries[] = {u"書",         u"書經",        u"書*經",       u"書？行",
                                        u"書,經 行",   u"書+經",       u"書經-第一行", u"*書",
                                        u"abc second", u"經 ＊ 書 ？", u"Second,LINE"};

// The text, with voffs picked from the file's last bytes.
void walkBookText(const TSorvaneDB& db) {
  walkText(db, db.sectionaddress(0));
}

// A few queries of every kind; on a damaged book their results may be anything, but the search must end.
void runQueries(const TSorvaneDB& db) {
  TSearch search;
  for (const std::u16string_view query : kQueries) {
    search.execute(db, query);
    for (std::int32_t i = 0; i < search.termcount(); ++i) {
      TPhraseHits& term = search.term(i);
      term.rewind();
      if (term.next() > 0 && !term.eof()) term.hitlength();
    }
    const std::vector<std::int32_t> hits = hitvalues(search);
    if (!hits.empty()) {
      search.seekafter(hits.front() - 1);
      check(search.currentterm() >= -1 && search.currentterm() < search.termcount(),
            "currentterm gives a term or -1");
      const std::int32_t next = search.nextterm(hits.front());
      check(next >= 0 && next < std::max(search.termcount(), 1), "nextterm gives a term");
    }
  }
  if (const auto postings = db.tokenpostings(u"書")) hitvalues(*postings);
}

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

// The references and position lists of every tag the book names; a reference must keep its tag and number.
void walkTagPositions(const TSorvaneDB& db) {
  for (std::int32_t i = 0; i < db.tags().count() && i < 8; ++i) {
    const std::u16string tag = db.tags().getname(i);
    const std::int32_t index = db.tagindex(tag);
    check(index >= -1 && index < db.tags().count(), "tagindex gives an item of tags or -1");
    const std::unique_ptr<TPackedList> positions = db.tagpositions(tag);
    db.gettaglist(tag);
    db.gettaglist(u"/" + tag);
    for (std::int32_t n = 0; n <= 3; ++n) {
      const std::int32_t ref = db.tagref(tag, n);
      check(ref == -1 || ref == TSorvaneDB::maketagref(index, n),
            "a reference is made of its tag and number");
      db.reftaglist(ref);
      const std::int32_t start = db.resolvetagref(ref);
      db.resolvetagref(ref, positions.get());
      db.fieldtext(start, tag, u"id");
      db.fieldtext(start + 1, tag, u"");
    }
    std::int32_t ref = db.tagref(tag, 0);
    for (const std::int32_t voff : {0, 1, 7, 100, INT32_MAX}) {
      const std::int32_t before = ref;
      if (db.tagrefat(voff, ref))
        check(db.decodetagref(ref).name == db.decodetagref(before).name, "tagrefat keeps the tag");
      else
        check(ref == before, "a failed tagrefat leaves the reference");
    }
  }
  check(db.tagref(u"\uFFFF不在", 1) == -1 && TSorvaneDB::maketagref(256, 1) == -1,
        "there is no reference to a tag the book lacks");
  check(db.decodetagref(-1).name.empty() && db.resolvetagref(-1) == 0, "no reference resolves to voff 0");
  db.hastreeschemes();
}

// One value table: every item read and looked up again by its value and by its key.
void walkAttrTable(const TAttrTable& table) {
  for (std::int32_t i = 0; i < table.count() && i < 8; ++i) {
    if (table.item(i).data() == nullptr) continue;  // an item whose extent is damaged has no value
    const std::u16string value = table.value(i);
    check(table.valueequals(i, value), "an item holds its own value");
    const std::int32_t found = table.indexof(value);
    check(found >= -1 && found < table.count(), "indexof gives an item or -1");
    // A table in value order is searched by halves, which a damaged order may lead astray.
    if (!table.valueordered())
      check(found >= 0 && found <= i && table.valueequals(found, value),
            "indexof finds the first such value");
    if (!table.keyed()) continue;
    const std::uint32_t key = table.key(i);
    const std::int32_t keyed = table.indexofkey(key);
    check(keyed >= 0 && table.key(keyed) == key, "indexofkey finds an item of that key");
    check(table.lastkeywithin(key, key) == key, "lastkeywithin finds a key at its own place");
  }
}

// Every value table of the attribute directories, and the look-ups by attribute of the tags they name.
void walkAttributes(const TSorvaneDB& db) {
  const std::pair<const TROMBlocks*, bool> directories[] = {{db.attributes(), false},
                                                            {db.attributessorted(), true}};
  for (const auto& [directory, sorted] : directories) {
    for (std::int32_t i = 0; directory && i < directory->count() && i < 8; ++i) {
      const std::u16string name = directory->getname(i);
      const TAttrTable* table = sorted ? db.sortedattrtable(name) : db.attrtable(name);
      if (!table) continue;
      walkAttrTable(*table);
      const std::size_t dot = name.rfind(u'.');
      const std::u16string tag = name.substr(0, dot),
                           attribute = dot == name.npos ? u"" : name.substr(dot + 1);
      const std::u16string value = table->value(0).empty() ? table->value(1) : table->value(0);
      db.getattrptr(db.tagref(tag, 1), attribute);
      db.findbyattr(attribute, value, 0);
      db.findbyattr(attribute, u"", -1000);
      db.findrefsbyattr(attribute, value);
      db.findtagbyattr(tag, attribute, 1, value);
      db.linkexists(value);
      db.expandtemplate(db.resolvetagref(db.tagref(tag, 1)), u"$" + name + u";");
    }
  }
  for (std::int32_t i = 0; i < db.caches().count() && i < 8; ++i) {
    const std::u16string tag = db.caches().getname(i);
    db.findcaption(tag, db.tagcaption(db.tagref(tag, 1), 0, 0), 0);
  }
  db.linkexists(u"p1#2");
}

void openWhole(const std::filesystem::path& path, std::size_t fileSize) {
  std::unique_ptr<TSorvaneDB> db;
  try {
    db = TSorvaneDB::Create(path);
  } catch (const EEngineError&) {
    return;
  }
  walkBook(*db, fileSize);
  // A damaged text block, posting list or tag table shows when it is read, and ends that walk alone.
  for (const auto walk : {walkBookText, runQueries, walkTags, walkTagPositions, walkAttributes}) {
    try {
      walk(*db);
    } catch (const EEngineError&) {
    }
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
  const std::filesystem::path path = scratchFolder() / "whole.vdb";
  std::vector<std::uint8_t> bytes(input.begin(), input.end());
  // The header checksum would turn nearly every changed input away before the tables are read, so it is
  // made good here; the checksum test itself is plain and has its own unit tests.
  if (bytes.size() >= TSorvaneDB::kHeaderSize)
    bookwriter::putU32At(bytes, 252, bookwriter::headerChecksum(bytes));
  test::writeBytes(path, bytes);
  openWhole(path, bytes.size());
  openHeader(path, bytes.size());
}

// A searchable book: text in several small blocks, the posting list of every token it holds, and the
// index of its markup.
BookWriter searchableBook(bool compressed) {
  const bookwriter::TextLayout layout =
      bookwriter::layoutText({u"<COLLECTION>書經</COLLECTION>", u"<PN id=p1>第一行 書經行",
                              u"  second <HL>line</HL> abc", u"書？經 書經書 ＊<LINK i=\"p1#2\">經</LINK>",
                              u"<PN id=p2>經書，書經。Second", u"<TREE t=\"卷\" s=\"$a\">卷</TREE>書"},
                             64);
  const bookwriter::TagIndex index(layout);
  BookWriter w;
  addText(w, layout, compressed);
  bookwriter::addTokens(w, layout);
  w.addSection(u"tags", index.tagsSection());
  w.addSection(u"attributes", bookwriter::directoryImage({{u"PN.id", index.keyedTable(u"PN", u"id")},
                                                          {u"TREE.t", index.denseTable(u"TREE", u"t")}}));
  w.addSection(u"attributes.sorted",
               bookwriter::directoryImage({{u"LINK.i", index.keyedTable(u"LINK", u"i")}}));
  w.addSection(u"caches",
               bookwriter::directoryImage({{u"PN", index.captionTable(u"PN", {u"頁一", u"頁二"})}}));
  return w;
}

SORVANE_FUZZ_SEEDS(vdb) {
  std::vector<Seed> seeds;
  seeds.push_back({"searchable", searchableBook(true).build()});
  seeds.push_back({"searchable-plain", searchableBook(false).build()});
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
