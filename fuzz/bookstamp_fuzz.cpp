// A book's seal: the input written as a book file (its header checksum made good) and opened, then sealed for
// the parts its derived files are made from. The seal must be made for a book that opens, read back from its
// bytes as it was, and belong to the book; a byte of a part changed (in a copy of the file with the same size
// and modification time) must break it.

#include <filesystem>

#include "engine/bookstamp.h"
#include "engine/errors.h"
#include "engine/pairindex.h"
#include "engine/vdb.h"
#include "fuzz/harness.h"
#include "tests/support/bookwriter.h"
#include "tests/support/tempfolder.h"
#include "tests/support/textwriter.h"
#include "tests/support/tokenwriter.h"

namespace sorvane::fuzz {
namespace {

constexpr std::u16string_view kSource[] = {u"source"};
// Several parts, one the book never has.
constexpr std::u16string_view kSeveral[] = {u"tokens", u"source", u"tables", u"absent"};

// The book in the file, when it opens.
std::unique_ptr<TSorvaneDB> openBook(const std::filesystem::path& path) {
  try {
    return TSorvaneDB::Create(path);
  } catch (const EEngineError&) {
    return nullptr;
  }
}

// The header checksum made good: a book whose header is changed is turned away before its sections are read.
void fixChecksum(std::vector<std::uint8_t>& bytes) {
  if (bytes.size() >= TSorvaneDB::kHeaderSize)
    bookwriter::putU32At(bytes, 252, bookwriter::headerChecksum(bytes));
}

// A copy of the book with one byte of the part changed, where the input's last bytes say, with the book's
// size and modification time; must not be taken for the sealed book.
void changePart(const TSorvaneDB& book, const std::vector<std::uint8_t>& bytes, std::u16string_view part,
                const TBookSeal& seal) {
  const Bytes image = book.rootdirectory().getitembyname(part);
  if (image.empty() || bytes.size() < 4) return;
  const std::uint32_t steer = loadU32(bytes, bytes.size() - 4);
  std::vector<std::uint8_t> changed = bytes;
  changed[std::size_t(image.data() - book.sectionaddress(0).data()) + steer % image.size()] ^=
      std::uint8_t(steer >> 24 | 1);
  fixChecksum(changed);
  if (changed == bytes) return;  // the byte changed was the checksum's, made good again
  const std::filesystem::path path = scratchFolder() / "stamp-changed.vdb";
  test::writeBytes(path, changed);
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(book.filename()));
  const std::unique_ptr<TSorvaneDB> other = openBook(path);
  if (!other) return;
  const std::u16string_view parts[] = {part};
  check(!BelongsToBook(seal, *other, parts, TSealCheck::kReadingContents),
        "a book with a byte of a part changed does not match its seal");
}

}  // namespace

SORVANE_FUZZ_TARGET(bookstamp) {
  std::vector<std::uint8_t> bytes(input.begin(), input.end());
  fixChecksum(bytes);
  const std::filesystem::path path = scratchFolder() / "stamp.vdb";
  test::writeBytes(path, bytes);
  const std::unique_ptr<TSorvaneDB> book = openBook(path);
  if (!book) return;
  const TBookParts partLists[] = {kPairIndexParts, kSource, kSeveral};
  for (const TBookParts parts : partLists) {
    const std::optional<TBookSeal> seal = SealBook(*book, parts);
    check(seal.has_value(), "a book file that is still the one opened is sealed");
    check(seal->stamp == BookStamp(*book, parts), "a seal holds the book's stamp");
    check(TBookSeal::read(seal->bytes()) == *seal, "a seal reads back from its bytes");
    check(BelongsToBook(*seal, *book, parts, TSealCheck::kReadingContents), "a book matches its own seal");
    if (parts.size() == 1) changePart(*book, bytes, parts.front(), *seal);
  }
}

SORVANE_FUZZ_SEEDS(bookstamp) {
  const std::filesystem::path path = scratchFolder() / "stamp-seed.vdb";
  std::vector<Seed> seeds;
  const std::vector<std::u16string> lines = {u"<PN id=p1>山中無甲子，山中無曆日。", u"", u"寒盡不知年 abc",
                                             u"<PN id=p2>書經，經書。"};
  bookwriter::writeSearchBook(path, lines);
  seeds.push_back({"searchable", test::readBytes(path)});
  bookwriter::writeSearchBook(path, lines, {}, false, false);
  seeds.push_back({"searchable-plain", test::readBytes(path)});
  // A text alone, in blocks of 64 bytes, without the postings of its tokens.
  bookwriter::BookWriter text;
  addText(text, bookwriter::layoutText(lines, 64), true);
  seeds.push_back({"text-only", text.build()});
  return seeds;
}

}  // namespace sorvane::fuzz
