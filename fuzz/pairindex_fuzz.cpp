// A pair-index file: its header made to fit the bytes after it (the counts cut to what those bytes can hold,
// the lists taking the rest, the book's seal and the checksum right) and every sum in its body put right, so
// that it opens and its readers see the bytes past the checksums; then every pair and trigram of its first
// tokens looked up and each list found read through.

#include "engine/crc32.h"
#include "engine/pairindex.h"
#include "engine/phrase.h"
#include "engine/vdb.h"
#include "fuzz/harness.h"
#include "tests/support/tempfolder.h"
#include "tests/support/tokenwriter.h"

namespace sorvane::fuzz {
namespace {

using Index = TPairIndex;

void storeU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// The book every input's index is sealed for, written once: a token for each of the first tokens an index
// may hold here.
constexpr std::uint64_t kTokens = 64;
const TSorvaneDB& sealedBook() {
  static const std::unique_ptr<TSorvaneDB> book = [] {
    std::u16string line;
    for (char16_t c = 0; c < kTokens; ++c) line += char16_t(u'一' + c);
    const std::filesystem::path path = scratchFolder() / "sealed.vdb";
    bookwriter::writeSearchBook(path, {line, line});
    return TSorvaneDB::Create(path);
  }();
  return *book;
}

// Where the parts of a fitted file stand.
struct Layout {
  std::size_t lists, firsts, pairs, longPairs, trigrams;
  std::uint32_t indexed, pairCount, longPairCount, trigramCount;
};

// Puts the sum of every range of entries right, and of every list an entry names that lies inside the lists.
void fixSums(std::vector<std::uint8_t>& file, const Layout& at) {
  const Bytes bytes(file);
  const auto fixRange = [&](std::size_t sumAt, std::uint32_t owner, std::uint32_t lo, std::uint32_t hi,
                            std::size_t table, std::uint32_t count) {
    if (lo > hi || hi > count) return;
    const Bytes entries = bytes.subspan(table + Index::kEntrySize * lo, Index::kEntrySize * (hi - lo));
    storeU32(file, sumAt, Index::RangeSum(owner, lo, hi, entries));
  };
  for (std::uint32_t a = 0; a < at.indexed; ++a) {
    const std::size_t entry = at.firsts + Index::kFirstSize * a;
    fixRange(entry + 4, a, loadU32(bytes, entry), loadU32(bytes, entry + Index::kFirstSize), at.pairs,
             at.pairCount);
  }
  for (std::uint32_t k = 0; k < at.longPairCount; ++k) {
    const std::size_t entry = at.longPairs + Index::kLongPairSize * k;
    fixRange(entry + 8, loadU32(bytes, entry), loadU32(bytes, entry + 4),
             loadU32(bytes, entry + Index::kLongPairSize + 4), at.trigrams, at.trigramCount);
  }
  const std::size_t listsSize = at.firsts - at.lists;
  const auto fixList = [&](std::uint32_t ref) {
    if ((ref & 0x80000000u) || ref > listsSize || listsSize - ref < 8) return;
    const std::size_t image = at.lists + ref + 4;
    const std::uint64_t dataSize = loadU32(bytes, image);
    const std::uint64_t size = 4 + 8 * (dataSize / 512) + dataSize;
    if (size > at.firsts - image) return;
    storeU32(file, image - 4, crc32c(bytes.subspan(image, std::size_t(size))));
  };
  for (std::uint32_t i = 0; i < at.pairCount; ++i)
    fixList(loadU32(bytes, at.pairs + Index::kEntrySize * i + 4));
  for (std::uint32_t i = 0; i < at.trigramCount; ++i)
    fixList(loadU32(bytes, at.trigrams + Index::kEntrySize * i + 4));
}

// The file with its header made to fit and its sums right; empty when the bytes cannot hold the two
// fixed-size tables.
std::vector<std::uint8_t> fitted(Bytes input) {
  if (input.size() < Index::kHeaderSize) return {};
  std::vector<std::uint8_t> file(input.begin(), input.end());
  std::copy(Index::kMagic.begin(), Index::kMagic.end(), file.begin());
  storeU32(file, Index::kVersionAt, Index::kFormatVersion);
  Layout at{};
  at.indexed = std::uint32_t(std::min<std::uint64_t>(loadU32(file, Index::kIndexedAt), kTokens));
  at.longPairCount = std::uint32_t(std::min<std::uint64_t>(loadU32(file, Index::kLongPairCountAt), kTokens));
  std::uint64_t left = file.size() - Index::kHeaderSize;
  const std::uint64_t fixed =
      Index::kFirstSize * (at.indexed + 1) + Index::kLongPairSize * (at.longPairCount + 1);
  if (fixed > left) return {};
  left -= fixed;
  at.pairCount = std::uint32_t(std::min<std::uint64_t>(loadU32(file, Index::kPairCountAt), left / 8));
  left -= 8 * std::uint64_t(at.pairCount);
  at.trigramCount = std::uint32_t(std::min<std::uint64_t>(loadU32(file, Index::kTrigramCountAt), left / 8));
  left -= 8 * std::uint64_t(at.trigramCount);
  storeU32(file, Index::kIndexedAt, at.indexed);
  storeU32(file, Index::kLongPairCountAt, at.longPairCount);
  storeU32(file, Index::kPairCountAt, at.pairCount);
  storeU32(file, Index::kTrigramCountAt, at.trigramCount);
  storeU32(file, Index::kListsSizeAt, left);
  storeU32(file, Index::kListsSizeAt + 4, 0);
  at.lists = Index::kHeaderSize;
  at.firsts = at.lists + std::size_t(left);
  at.pairs = at.firsts + Index::kFirstSize * (at.indexed + 1);
  at.longPairs = at.pairs + Index::kEntrySize * at.pairCount;
  at.trigrams = at.longPairs + Index::kLongPairSize * (at.longPairCount + 1);
  fixSums(file, at);
  const std::optional<TBookSeal> seal = SealBook(sealedBook(), kPairIndexParts);
  check(seal.has_value(), "the book an index is sealed for can be read");
  const auto sealBytes = seal->bytes();
  std::copy(sealBytes.begin(), sealBytes.end(), file.begin() + Index::kSealAt);
  storeU32(file, Index::kChecksumAt, crc32c(Bytes(file).first(Index::kChecksumAt)));
  return file;
}

}  // namespace

SORVANE_FUZZ_TARGET(pairindex) {
  const std::vector<std::uint8_t> file = fitted(input);
  if (file.empty()) return;
  const std::filesystem::path path = scratchFolder() / "index.pairs";
  test::writeBytes(path, file);
  const std::shared_ptr<const TPairIndex> index =
      TPairIndex::Open(path, sealedBook(), TSealCheck::kReadingContents);
  check(index != nullptr, "a header made to fit its file opens");
  const std::int32_t tokens = std::int32_t(loadU32(Bytes(file), TPairIndex::kIndexedAt)) + 1;
  for (std::int32_t a = -1; a <= tokens; ++a)
    for (std::int32_t b = 0; b <= std::min(tokens, 8); ++b) {
      if (std::optional<TPackedList> list = index->postings(a, b)) hitvalues(*list);
      for (std::int32_t c = 0; c < 3; ++c)
        if (std::optional<TPackedList> list = index->postings(a, b, c)) hitvalues(*list);
    }
}

SORVANE_FUZZ_SEEDS(pairindex) {
  const std::filesystem::path book = scratchFolder() / "seed.vdb";
  const std::filesystem::path file = scratchFolder() / "seed.pairs";
  std::vector<Seed> seeds;
  const auto add = [&](const std::string& name, const std::vector<std::u16string>& lines) {
    bookwriter::writeSearchBook(book, lines);
    const auto db = TSorvaneDB::Create(book);
    // Trigrams are kept for every pair seen twice or more, so that a small book has them.
    if (WritePairIndex(*db, file, {}, 2)) seeds.push_back({name, test::readBytes(file)});
  };
  add("poem", {u"山中無甲子，山中無曆日。", u"山中 tea 山中", u"無山中"});
  add("repeats", {u"甲乙甲乙甲乙丙甲乙丙丁", u"乙丙丁乙丙丁"});
  return seeds;
}

}  // namespace sorvane::fuzz
