// A pair-index file: its header made to fit the bytes after it (the counts cut to what those bytes can hold,
// the lists taking the rest, the book's seal and the checksum right) and the sums of its body's blocks
// appended, so that it opens and its readers see the bytes past the sums; then every pair and trigram of its
// first tokens looked up and each list found read through.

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

// The file with its header made to fit the body after it (the input past a header) and the sums of the body's
// blocks after the body; empty when the body cannot hold the two fixed-size tables.
std::vector<std::uint8_t> fitted(Bytes input) {
  if (input.size() < Index::kHeaderSize) return {};
  std::vector<std::uint8_t> file(input.begin(), input.end());
  std::copy(Index::kMagic.begin(), Index::kMagic.end(), file.begin());
  storeU32(file, Index::kVersionAt, Index::kFormatVersion);
  const std::uint64_t indexed = std::min<std::uint64_t>(loadU32(file, Index::kIndexedAt), kTokens);
  const std::uint64_t longPairs = std::min<std::uint64_t>(loadU32(file, Index::kLongPairCountAt), kTokens);
  std::uint64_t left = file.size() - Index::kHeaderSize;
  const std::uint64_t fixed = Index::kFirstSize * (indexed + 1) + Index::kLongPairSize * (longPairs + 1);
  if (fixed > left) return {};
  left -= fixed;
  const std::uint64_t pairs = std::min<std::uint64_t>(loadU32(file, Index::kPairCountAt), left / 8);
  left -= 8 * pairs;
  const std::uint64_t trigrams = std::min<std::uint64_t>(loadU32(file, Index::kTrigramCountAt), left / 8);
  left -= 8 * trigrams;
  storeU32(file, Index::kIndexedAt, indexed);
  storeU32(file, Index::kLongPairCountAt, longPairs);
  storeU32(file, Index::kPairCountAt, pairs);
  storeU32(file, Index::kTrigramCountAt, trigrams);
  storeU32(file, Index::kListsSizeAt, left);
  storeU32(file, Index::kListsSizeAt + 4, 0);
  const std::optional<TBookSeal> seal = SealBook(sealedBook(), kPairIndexParts);
  check(seal.has_value(), "the book an index is sealed for can be read");
  const auto sealBytes = seal->bytes();
  std::copy(sealBytes.begin(), sealBytes.end(), file.begin() + Index::kSealAt);
  storeU32(file, Index::kChecksumAt, crc32c(Bytes(file).first(Index::kChecksumAt)));
  const std::size_t bodySize = file.size() - Index::kHeaderSize;
  for (std::size_t at = 0; at < bodySize; at += Index::kBlockSize) {
    const Bytes block =
        Bytes(file).subspan(Index::kHeaderSize + at, std::min(Index::kBlockSize, bodySize - at));
    const std::uint32_t sum = crc32c(block);
    file.resize(file.size() + 4);
    storeU32(file, file.size() - 4, sum);
  }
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
