// A plain copy of a book's text: its header made to fit the book it is sealed for (the magic, the version,
// the book's block size and block count, the book's seal and both checksums), its lengths and the sums of
// its blocks as the input has them. The copy must open exactly when its lengths agree with its file; then
// every block is read, first with the sums as they are (a block whose sum fails gives up the copy), then with
// the sums made good and the copy read through the book's text store.

#include <algorithm>

#include "engine/crc32.h"
#include "engine/plaintext.h"
#include "engine/srcpack.h"
#include "engine/vdb.h"
#include "fuzz/harness.h"
#include "fuzz/walks.h"
#include "tests/support/bookwriter.h"
#include "tests/support/tempfolder.h"
#include "tests/support/textwriter.h"

namespace sorvane::fuzz {
namespace {

using Text = TPlainText;
using Place = std::pair<std::size_t, std::size_t>;  // offset and size in bytes

constexpr std::u16string_view kSource[] = {u"source"};

// The book every input's copy is sealed for, written once: markup, blank lines and lines that run over
// several of its small blocks.
const TSorvaneDB& sealedBook() {
  static const std::unique_ptr<TSorvaneDB> book = [] {
    bookwriter::BookWriter writer;
    addText(
        writer,
        bookwriter::layoutText(
            {u"<COLLECTION>書經</COLLECTION>", u"<PN id=p1>第一行 書經行", u"", u"  second <HL>line</HL> abc",
             u"   ", u"山中無甲子，山中無曆日。寒盡不知年。", u"<PN id=p2>經書，書經。Second \U00020000"},
            48),
        true);
    const std::filesystem::path path = scratchFolder() / "plaintext.vdb";
    writer.writeTo(path);
    return TSorvaneDB::Create(path);
  }();
  return *book;
}

const std::array<std::uint8_t, TBookSeal::kSize>& sealBytes() {
  static const std::array<std::uint8_t, TBookSeal::kSize> bytes = [] {
    const std::optional<TBookSeal> seal = SealBook(sealedBook(), kSource);
    check(seal.has_value(), "the book a copy is sealed for can be read");
    return seal->bytes();
  }();
  return bytes;
}

// Where each block's text lies in the copy, as its blocks table says; nothing when the file cannot hold the
// table or the lengths do not agree with the file (a block longer than a block's size, texts that do not
// fill the rest of the file exactly).
std::optional<std::vector<Place>> textPlaces(Bytes file) {
  const std::uint32_t count = std::uint32_t(sealedBook().text().blockcount());
  const std::size_t tableEnd = Text::kHeaderSize + Text::kEntrySize * count;
  if (file.size() < tableEnd || loadU64(file, Text::kTextsSizeAt) != file.size() - tableEnd) return {};
  std::vector<Place> places;
  std::size_t at = tableEnd;
  for (std::uint32_t b = 0; b < count; ++b) {
    const std::size_t size = 2 * std::size_t(loadU32(file, Text::kHeaderSize + Text::kEntrySize * b));
    if (size > sealedBook().text().blocksize() || size > file.size() - at) return {};
    places.emplace_back(at, size);
    at += size;
  }
  if (at != file.size()) return {};
  return places;
}

// The input with its header made to fit the book; with `goodSums`, each block's sum made good too where its
// text lies within the file. An input shorter than a header is left as it is.
std::vector<std::uint8_t> fitted(Bytes input, bool goodSums) {
  std::vector<std::uint8_t> file(input.begin(), input.end());
  if (file.size() < Text::kHeaderSize) return file;
  const TSrcUnpacker& text = sealedBook().text();
  const std::uint32_t count = std::uint32_t(text.blockcount());
  std::copy(Text::kMagic.begin(), Text::kMagic.end(), file.begin());
  storeU32(&file[Text::kVersionAt], Text::kFormatVersion);
  storeU32(&file[Text::kBlockSizeAt], text.blocksize());
  storeU32(&file[Text::kBlockCountAt], count);
  std::copy(sealBytes().begin(), sealBytes().end(), file.begin() + Text::kSealAt);
  const std::size_t tableEnd = Text::kHeaderSize + Text::kEntrySize * count;
  if (file.size() >= tableEnd) {
    std::size_t at = tableEnd;
    for (std::uint32_t b = 0; goodSums && b < count; ++b) {
      const std::size_t entry = Text::kHeaderSize + Text::kEntrySize * b;
      const std::size_t size = 2 * std::size_t(loadU32(file, entry));
      if (!inBounds(file, at, size)) break;
      storeU32(&file[entry + 4], crc32c(Bytes(file).subspan(at, size)));
      at += size;
    }
    storeU32(&file[Text::kBlocksCrcAt],
             crc32c(Bytes(file).subspan(Text::kHeaderSize, tableEnd - Text::kHeaderSize)));
  }
  storeU32(&file[Text::kChecksumAt], crc32c(Bytes(file).first(Text::kChecksumAt)));
  return file;
}

// Writes the file and opens it; checks that it opens exactly when its lengths agree with it.
std::shared_ptr<const Text> openCopy(const std::filesystem::path& path, const std::vector<std::uint8_t>& file,
                                     bool lengthsAgree) {
  test::writeBytes(path, file);
  std::shared_ptr<const Text> copy = Text::Open(path, sealedBook(), TSealCheck::kReadingContents);
  check((copy != nullptr) == lengthsAgree, "a copy opens exactly when its lengths agree with its file");
  return copy;
}

// True iff the text is the bytes at the place in the file, as little-endian UTF-16.
bool holds(std::u16string_view text, Bytes file, Place place) {
  if (2 * text.size() != place.second) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != loadU16(file, place.first + 2 * i)) return false;
  return true;
}

// Every block read twice, in order, with the sums as the file has them: a block is handed out only while no
// block has failed its sum, and then as its bytes; the first that fails gives the copy up and removes its
// file.
void readAsGiven(const Text& copy, Bytes file, const std::vector<Place>& places,
                 const std::filesystem::path& path) {
  check(copy.blockcount() == std::int32_t(places.size()), "a copy has the book's blocks");
  check(!copy.block(-1) && !copy.block(copy.blockcount()), "a copy has no block outside the book's");
  bool givenUp = false;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t b = 0; b < places.size(); ++b) {
      const std::size_t entry = Text::kHeaderSize + Text::kEntrySize * b;
      const bool sound = crc32c(file.subspan(places[b].first, places[b].second)) == loadU32(file, entry + 4);
      const std::optional<std::u16string_view> got = copy.block(std::int32_t(b));
      if (!givenUp && sound)
        check(got && holds(*got, file, places[b]), "a sound block is its bytes");
      else
        check(!got, "a block that fails its sum, or any after one, is not handed out");
      givenUp = givenUp || !sound;
      check(copy.damaged() == givenUp, "a copy is damaged once a block has failed its sum");
    }
  }
  if (givenUp) check(!std::filesystem::exists(path), "a damaged copy's file is removed");
}

// With every sum good: each block is its bytes, and the book's text store reads its blocks from the copy.
void readThroughStore(std::shared_ptr<const Text> copy, Bytes file, const std::vector<Place>& places) {
  for (std::size_t b = 0; b < places.size(); ++b) {
    const std::optional<std::u16string_view> got = copy->block(std::int32_t(b));
    check(got && holds(*got, file, places[b]), "a block whose sum is good is its bytes");
  }
  check(!copy->damaged(), "a copy whose sums are good is sound");
  TSrcUnpacker& store = sealedBook().text();
  struct Attached {
    TSrcUnpacker& store;
    ~Attached() { store.setplaintext(nullptr); }
  } attached{store};
  store.setplaintext(std::move(copy));
  for (std::size_t b = 0; b < places.size(); ++b)
    check(holds(store.getblock(std::int32_t(b)), file, places[b]), "the store reads a block from the copy");
  walkText(sealedBook(), file);
}

}  // namespace

SORVANE_FUZZ_TARGET(plaintext) {
  const std::filesystem::path path = scratchFolder() / "plaintext.text";
  for (const bool goodSums : {false, true}) {
    const std::vector<std::uint8_t> file = fitted(input, goodSums);
    const auto places = textPlaces(file);
    const std::shared_ptr<const Text> copy = openCopy(path, file, places.has_value());
    if (!copy) return;
    if (goodSums)
      readThroughStore(copy, file, *places);
    else
      readAsGiven(*copy, file, *places, path);
  }
}

SORVANE_FUZZ_SEEDS(plaintext) {
  const std::filesystem::path path = scratchFolder() / "plaintext-seed.text";
  check(WritePlainText(sealedBook(), path), "the copy of the sealed book is written");
  std::vector<Seed> seeds = {{"written", test::readBytes(path)}};
  // The same copy with a unit of its middle block's text changed: its sum fails until it is made good.
  std::vector<std::uint8_t> changed = seeds.front().bytes;
  const std::size_t texts =
      Text::kHeaderSize + Text::kEntrySize * std::size_t(sealedBook().text().blockcount());
  const std::size_t middle = texts + (changed.size() - texts) / 2;
  changed[middle & ~std::size_t(1)] ^= 0x21;
  seeds.push_back({"changed-text", std::move(changed)});
  return seeds;
}

}  // namespace sorvane::fuzz
