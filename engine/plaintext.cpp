#include "engine/plaintext.h"

#include <algorithm>
#include <bit>

#include "engine/bookstamp.h"
#include "engine/crc32.h"
#include "engine/errors.h"
#include "engine/fileio.h"
#include "engine/filemapping.h"
#include "engine/pairindex.h"
#include "engine/srcpack.h"
#include "engine/vdb.h"

namespace sorvane {
namespace {

using Text = TPlainText;

// Blocks read ahead from the one checked.
constexpr std::int64_t kReadAhead = 16;

std::uint32_t checksum(Bytes bytes) {
  return crc32c(bytes);
}

// The copy is made from section "source" alone (and the header, which every seal covers).
constexpr std::u16string_view kSource[] = {u"source"};
constexpr TBookParts kParts{kSource};
static_assert(Text::kTextsSizeAt - Text::kSealAt == TBookSeal::kSize);

// The block's text as bytes: UTF-16 units, little-endian.
std::vector<std::uint8_t> textBytes(std::u16string_view text) {
  std::vector<std::uint8_t> bytes(2 * text.size());
  for (std::size_t i = 0; i < text.size(); ++i) storeU16(&bytes[2 * i], text[i]);
  return bytes;
}

}  // namespace

TPlainText::~TPlainText() = default;

std::shared_ptr<const TPlainText> TPlainText::Open(const std::filesystem::path& file, const TSorvaneDB& book,
                                                   TSealCheck check) {
  if constexpr (std::endian::native != std::endian::little) return nullptr;
  std::shared_ptr<TPlainText> copy(new TPlainText);
  copy->mapping_ = MapCacheFile(file);
  if (!copy->mapping_) return nullptr;
  const Bytes bytes = copy->mapping_->bytes();
  const TSrcUnpacker& text = book.text();
  const std::uint32_t count = std::uint32_t(text.blockcount());
  if (bytes.size() < kHeaderSize || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin()) ||
      loadU32(bytes, kVersionAt) != kFormatVersion ||
      checksum(bytes.first(kChecksumAt)) != loadU32(bytes, kChecksumAt) ||
      loadU32(bytes, kBlockSizeAt) != text.blocksize() || loadU32(bytes, kBlockCountAt) != count)
    return nullptr;
  const std::uint64_t textsSize = loadU64(bytes, kTextsSizeAt);
  const std::uint64_t blocksSize = kEntrySize * std::uint64_t(count);
  if (bytes.size() - kHeaderSize < blocksSize || bytes.size() - kHeaderSize - blocksSize != textsSize)
    return nullptr;
  copy->blocks_ = bytes.subspan(kHeaderSize, std::size_t(blocksSize));
  copy->texts_ = bytes.subspan(kHeaderSize + std::size_t(blocksSize));
  if (checksum(copy->blocks_) != loadU32(bytes, kBlocksCrcAt)) return nullptr;
  // Each block holds at most a block's size of text, and together they fill the texts exactly.
  copy->starts_.reserve(count + 1);
  std::uint64_t at = 0;
  for (std::uint32_t b = 0; b < count; ++b) {
    const std::uint64_t size = 2 * std::uint64_t(loadU32(copy->blocks_, kEntrySize * b));
    if (size > text.blocksize()) return nullptr;
    copy->starts_.push_back(at);
    at += size;
  }
  copy->starts_.push_back(at);
  if (at != textsSize) return nullptr;
  // The seal last: it may read the book's text.
  if (!BelongsToBook(TBookSeal::read(bytes.subspan(kSealAt)), book, kParts, check)) return nullptr;
  copy->checked_ = std::make_unique<std::atomic<std::uint8_t>[]>(count);
  return copy;
}

std::optional<std::u16string_view> TPlainText::block(std::int32_t b) const {
  // A read that met a part the file no longer holds gives the copy up at once: the blocks after it are
  // decompressed.
  if (mapping_->damaged()) giveUp();
  if (b < 0 || b >= blockcount() || damaged() || !check(b)) return std::nullopt;
  const Bytes bytes = textOf(b);
  return std::u16string_view(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
}

Bytes TPlainText::textOf(std::int32_t b) const {
  const std::size_t start = std::size_t(starts_[std::size_t(b)]);
  return texts_.subspan(start, std::size_t(starts_[std::size_t(b) + 1]) - start);
}

bool TPlainText::check(std::int32_t b) const {
  std::atomic<std::uint8_t>& state = checked_[std::size_t(b)];
  const std::uint8_t known = state.load(std::memory_order_acquire);
  if (known != kUnchecked) return known == kSound;
  const Bytes bytes = textOf(b);
  // A block is mostly read with the ones after it: they are read ahead while this one is checked.
  const std::size_t ahead = std::size_t(std::min<std::int64_t>(std::int64_t(b) + kReadAhead, blockcount()));
  mapping_->prefetch(texts_.subspan(std::size_t(starts_[std::size_t(b)]),
                                    std::size_t(starts_[ahead] - starts_[std::size_t(b)])));
  const bool sound = checksum(bytes) == loadU32(blocks_, kEntrySize * std::size_t(b) + 4);
  state.store(sound ? kSound : kDamaged, std::memory_order_release);
  if (!sound) giveUp();
  return sound;
}

bool TPlainText::cutshort() const {
  if (!mapping_->cutShort()) return false;
  giveUp();
  return true;
}

void TPlainText::giveUp() const {
  if (damaged_.exchange(true)) return;
  // Made again the next time the book is opened in a window; a file put in its place meanwhile stays.
  mapping_->removeFromDisk();
}

std::filesystem::path PlainTextFile(const std::filesystem::path& book) {
  return std::filesystem::path(PairIndexFile(book)).replace_extension(".text");
}

bool WritePlainText(const TSorvaneDB& book, const std::filesystem::path& file, std::stop_token stop) {
  const TSrcUnpacker& text = book.text();
  const std::uint32_t count = std::uint32_t(std::max(text.blockcount(), 0));
  std::vector<std::uint8_t> head(Text::kHeaderSize + Text::kEntrySize * std::size_t(count));
  TFileReplacement out(file, TLinkPolicy::ReplaceLinks);
  out.write(head);
  std::uint64_t textsSize = 0;
  for (std::uint32_t b = 0; b < count; ++b) {
    if (stop.stop_requested()) return false;
    const std::vector<std::uint8_t> bytes = textBytes(text.readblock(std::int32_t(b)));
    out.write(bytes);
    std::uint8_t* entry = &head[Text::kHeaderSize + Text::kEntrySize * b];
    storeU32(entry, std::uint32_t(bytes.size() / 2));
    storeU32(entry + 4, checksum(bytes));
    textsSize += bytes.size();
  }
  // Sealed after the blocks were read: the contents summed are those the copy was made from.
  const std::optional<TBookSeal> seal = SealBook(book, kParts);
  if (!seal) return false;
  std::copy(Text::kMagic.begin(), Text::kMagic.end(), head.begin());
  storeU32(&head[Text::kVersionAt], Text::kFormatVersion);
  storeU32(&head[Text::kBlockSizeAt], text.blocksize());
  storeU32(&head[Text::kBlockCountAt], count);
  const auto sealBytes = seal->bytes();
  std::copy(sealBytes.begin(), sealBytes.end(), head.begin() + Text::kSealAt);
  storeU64(&head[Text::kTextsSizeAt], textsSize);
  storeU32(&head[Text::kBlocksCrcAt], checksum(Bytes(head).subspan(Text::kHeaderSize)));
  storeU32(&head[Text::kChecksumAt], checksum(Bytes(head).first(Text::kChecksumAt)));
  out.writeAt(head, 0);
  if (stop.stop_requested()) return false;
  out.commit();
  return true;
}

bool AttachPlainText(const TSorvaneDB& book) {
  try {
    const std::filesystem::path file = PlainTextFile(book.filename());
    std::shared_ptr<const TPlainText> copy = TPlainText::Open(file, book, TSealCheck::kReadingContents);
    if (!copy) return false;
    book.text().setplaintext(std::move(copy));
    // The time of last use, by which the cache folder is kept within its bounds.
    touchWithoutFollowing(file);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void UpdatePlainText(const std::filesystem::path& bookFile, std::stop_token stop) {
  try {
    const std::unique_ptr<TSorvaneDB> book = TSorvaneDB::Create(bookFile);
    if (book->failed()) return;
    const std::filesystem::path file = PlainTextFile(bookFile);
    if (TPlainText::Open(file, *book, TSealCheck::kReadingContents) || !WritePlainText(*book, file, stop))
      return;
    PrunePairIndexes(file);
  } catch (const std::exception&) {
  }
}

}  // namespace sorvane
