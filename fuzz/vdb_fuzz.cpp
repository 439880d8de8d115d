// A whole book file: the full open and the header-only open of the input written to a file, then every table,
// item, name and key the open book exposes, and a few look-ups in each; the text line by line and around
// voffs; and a few queries.

#include <algorithm>
#include <climits>
#include <memory>

#include "engine/codeconv.h"
#include "engine/errors.h"
#include "engine/search.h"
#include "engine/vdb.h"
#include "fuzz/harness.h"
#include "fuzz/walks.h"
#include "tests/support/bookwriter.h"
#include "tests/support/tempfolder.h"
#include "tests/support/textwriter.h"
#include "tests/support/tokenwriter.h"

namespace sorvane::fuzz {
namespace {

using bookwriter::BookWriter;
using bookwriter::ByteVec;
using bookwriter::TableItem;
using bookwriter::TableOptions;

// Bounds on the text read per input, so that a book claiming millions of lines stays fast.
constexpr std::int32_t kLinesRead = 48;
constexpr std::size_t kFileVoffs = 8;

const std::u16string_view kQueries[] = {u"書",         u"書經",        u"書*經",       u"書？行",
                                        u"書,經 行",   u"書+經",       u"書經-第一行", u"*書",
                                        u"abc second", u"經 ＊ 書 ？", u"Second,LINE"};

// Reads the text around a voff; a damaged book may answer with any text, but must answer.
void readAroundVoff(TSrcUnpacker& text, std::int32_t voff, std::int32_t mode) {
  const std::int32_t line = text.linebyvoff(voff);
  check(line >= 0, "linebyvoff gives a line number");
  text.linevoff(line);
  for (const std::int32_t count : {1, 3, 17}) {
    const std::int64_t start = std::int64_t(voff) - count / 2;
    text.getvofftext(std::int32_t(std::clamp<std::int64_t>(start, INT32_MIN, INT32_MAX)), count, mode);
  }
  check(text.getvofftext(voff, 0, mode).empty() && text.getvofftext(0, 5, mode).empty(),
        "no text before voff 1 or over no positions");
}

// Voffs picked from the last bytes of the file, so that the fuzzer can steer them, and the extremes.
std::vector<std::int32_t> probeVoffs(Bytes file) {
  std::vector<std::int32_t> voffs = {-1, 0, 1, 2, INT32_MAX, INT32_MIN};
  for (std::size_t k = 0; k < kFileVoffs && file.size() >= 4 * (k + 1); ++k)
    voffs.push_back(std::int32_t(loadU32(file, file.size() - 4 * (k + 1))));
  return voffs;
}

void walkText(const TSorvaneDB& db) {
  TSrcUnpacker& text = db.text();
  const Bytes file = db.sectionaddress(0);
  const std::int32_t lines = std::int32_t(std::min<std::uint32_t>(db.linecount(), kLinesRead));
  for (std::int32_t line = -1; line <= lines + 1; ++line) {
    const std::int32_t mode = (line + 1) % 3;  // keep, to Simplified, to Traditional in turn
    const std::u16string content = text.getline(line, mode);
    if (line < 0) check(content.empty(), "there is no line before line 0");
    const std::int32_t voff = text.linevoff(line);
    readAroundVoff(text, voff, mode);
    if (voff < INT32_MAX) readAroundVoff(text, voff + 1, mode);
  }
  for (const std::int32_t voff : probeVoffs(file)) readAroundVoff(text, voff, codeconv::kKeepScript);
  for (std::int32_t b = -1; b <= std::min(text.blockcount(), kLinesRead); ++b) text.getblock(b);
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
  walkText(db);
  runQueries(db);
}

void openWhole(const std::filesystem::path& path, std::size_t fileSize) {
  std::unique_ptr<TSorvaneDB> db;
  try {
    db = TSorvaneDB::Create(path);
  } catch (const EEngineError&) {
    return;
  }
  try {
    walkBook(*db, fileSize);
  } catch (const EEngineError&) {
    // A damaged text block or posting list is found when it is read.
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

// A searchable book: text in several small blocks and the posting list of every token it holds.
BookWriter searchableBook(bool compressed) {
  const bookwriter::TextLayout layout = bookwriter::layoutText(
      {u"<COLLECTION>書經</COLLECTION>", u"<PN id=1>第一行 書經行", u"  second <HL>line</HL> abc",
       u"書？經 書經書 ＊", u"經書，書經。Second", u"<TREE s=\"$a\">卷</TREE>書"},
      64);
  BookWriter w;
  addText(w, layout, compressed);
  bookwriter::addTokens(w, layout);
  return w;
}

SORVANE_FUZZ_SEEDS(vdb) {
  std::vector<Seed> seeds;
  seeds.push_back({"searchable", searchableBook(true).build()});
  seeds.push_back({"searchable-plain", searchableBook(false).build()});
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
