// A book's ".syn" side file (lines key=value in any encoding the string list reads): the book opens with it,
// and each key's synonym is the value of a line with that key.

#include <memory>
#include <sstream>

#include "engine/vdb.h"
#include "engine/widestrings.h"
#include "fuzz/harness.h"
#include "tests/support/bookwriter.h"
#include "tests/support/tempfolder.h"
#include "tests/support/textwriter.h"

namespace sorvane::fuzz {
namespace {

constexpr int kKeysLookedUp = 64;

// True iff some line of the file has the key (compared as the book compares) and the value.
bool hasLine(const TWideStringList& lines, std::u16string_view key, std::u16string_view value) {
  for (int i = 0; i < lines.GetCount(); ++i) {
    const std::u16string_view line = lines.Get(i);
    const std::size_t eq = line.find(u'=');
    if (eq != line.npos && WideCompareText(line.substr(0, eq), key) == 0 && line.substr(eq + 1) == value)
      return true;
  }
  return false;
}

}  // namespace

SORVANE_FUZZ_TARGET(synonyms) {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path made = scratchFolder() / "synonyms";
    std::filesystem::create_directories(made);
    bookwriter::BookWriter book;
    addText(book, bookwriter::layoutText({u"國書"}, 64), false);
    book.writeTo(made / "book.vdb");
    return made;
  }();
  test::writeBytes(folder / "book.syn", {input.begin(), input.end()});
  const std::unique_ptr<TSorvaneDB> db = TSorvaneDB::Create(folder / "book.vdb");

  std::istringstream in(std::string(input.begin(), input.end()));
  TWideStringList lines;
  lines.LoadFromStream(in);
  int looked = 0;
  for (int i = 0; i < lines.GetCount() && looked < kKeysLookedUp; ++i) {
    const std::u16string_view line = lines.Get(i);
    const std::size_t eq = line.find(u'=');
    if (eq == line.npos) continue;
    ++looked;
    const std::u16string_view key = line.substr(0, eq);
    check(hasLine(lines, key, db->synonym(key)), "a key's synonym is the value of a line with that key");
  }
  check(db->synonym(u"\uFFFF不在") == u"\uFFFF不在" ||
            hasLine(lines, u"\uFFFF不在", db->synonym(u"\uFFFF不在")),
        "a word without a line is its own synonym");
}

SORVANE_FUZZ_SEEDS(synonyms) {
  const std::u16string text = u"\uFEFF國=国,國\r\nno equals sign\r\n書=书=書\r\nA=a\r\na=b\r\n=empty key\r\n";
  const std::string utf8 = "\xE5\x9C\x8B=\xE5\x9B\xBD\nLatin=latin,LATIN\n";
  return {{"utf16le", utf16Bytes(text)}, {"utf8", {utf8.begin(), utf8.end()}}};
}

}  // namespace sorvane::fuzz
