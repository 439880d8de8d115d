#pragma once
// The plain copy of a book's text: the text of every block of section "source" as it reads decompressed, kept
// in the cache folder beside the book's pair index (engine/pairindex.h). A search that reads the whole text
// (the context searches) then reads it in place, as a plain-text search tool reads a text file, instead of
// decompressing every block. The copy is made in the background with the pair index, the first time the book
// is opened in a window; until it is there, or when it is not (the cache wiped, the copy damaged), the blocks
// are decompressed as ever, with the same text.
//
// The copy is used only with the very book file it was made from: it records the book's seal over section
// "source" (engine/bookstamp.h). Every count and length in it is checked before it is used, and each block
// against its own checksum the first time it is read; a block that fails is never used, and the copy is then
// given up whole and its file removed, to be made again. So is a copy whose file is cut short while it is
// mapped (truncated by another program): what was read from it may have been zeros in place of the lost
// part, so a search that finds it so (cutshort) is made again from the book's blocks. Nothing in the cache
// folder is followed as a link: a link at the copy's name is removed and the copy made anew. All integers
// are little-endian:
//
//   header (kHeaderSize bytes) | blocks: B × {u32 units, u32 CRC-32C of the text's bytes} | texts
//
// The header holds the magic, the format version, the book's text block size and block count B, the book's
// seal, the size of the texts, the CRC-32C of the blocks table and last the CRC-32C of the header bytes
// before it. The texts are the blocks' texts in order, each `units` UTF-16 units (2 bytes each,
// little-endian), as TSrcUnpacker::getblock gives them: up to the block's first 0 unit.
//
// The texts are read in place as UTF-16: a copy is used only where the processor is little-endian.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "engine/bookstamp.h"
#include "engine/bytes.h"

namespace sorvane {

class TFileMapping;
class TSorvaneDB;

class TPlainText {
 public:
  static constexpr std::array<char, 8> kMagic = {'S', 'V', 'T', 'E', 'X', 'T', '0', '1'};
  static constexpr std::uint32_t kFormatVersion = 1;
  // Header fields: where each stands.
  static constexpr std::size_t kVersionAt = 8, kBlockSizeAt = 12, kBlockCountAt = 16, kSealAt = 24,
                               kTextsSizeAt = 80, kBlocksCrcAt = 88, kChecksumAt = 92, kHeaderSize = 96;
  static constexpr std::size_t kEntrySize = 8;

  // The copy in the file when it is one, made from the book file as it is now; null otherwise (no such file,
  // another book's or another edition's, a damaged header or blocks table, a file of the wrong size). Never
  // throws. The seal is checked as `check` says (engine/bookstamp.h): kReadingContents may read the whole of
  // the book's text, away from the window.
  static std::shared_ptr<const TPlainText> Open(const std::filesystem::path& file, const TSorvaneDB& book,
                                                TSealCheck check);

  ~TPlainText();
  TPlainText(const TPlainText&) = delete;
  TPlainText& operator=(const TPlainText&) = delete;

  // The text of block b, valid while the copy is; nothing when the copy has no block b or cannot vouch for it
  // (the block fails its checksum, or a read has met a part the file no longer holds: then for no block any
  // more). May be called from any thread.
  std::optional<std::u16string_view> block(std::int32_t b) const;
  std::int32_t blockcount() const { return std::int32_t(starts_.size()) - 1; }
  // True once the copy is given up: a block has failed its checksum, or the file was found cut short.
  bool damaged() const { return damaged_.load(std::memory_order_relaxed); }
  // True when the copy's file has been cut short under the reader since it was mapped: texts read from it
  // may have been zeros in place of the lost part, though their blocks passed their checksums. The copy is
  // then given up. A search that read the copy asks once it is done.
  bool cutshort() const;

 private:
  enum : std::uint8_t { kUnchecked, kSound, kDamaged };

  TPlainText() = default;
  Bytes textOf(std::int32_t b) const;
  bool check(std::int32_t b) const;
  void giveUp() const;

  std::unique_ptr<TFileMapping> mapping_;
  Bytes blocks_, texts_;
  // Where each block's text begins in texts_, in bytes, and where the last ends.
  std::vector<std::uint64_t> starts_;
  mutable std::unique_ptr<std::atomic<std::uint8_t>[]> checked_;
  mutable std::atomic<bool> damaged_{false};
};

// The file that holds the plain copy of the book file at the path, in the cache folder beside its pair index.
std::filesystem::path PlainTextFile(const std::filesystem::path& book);

// Writes the plain copy of the book's text to the file, replacing it only once it is complete and on disk (a
// symbolic link at the file's name is replaced, never written through).
// Returns false, and leaves nothing behind, when a stop is requested first. Throws EEngineError when the file
// cannot be written or a block of the book cannot be decompressed.
bool WritePlainText(const TSorvaneDB& book, const std::filesystem::path& file, std::stop_token stop = {});

// Reads the book's text from its plain copy in the cache folder when there is one for the book file as it
// is. Returns true when it does. Never throws.
bool AttachPlainText(const TSorvaneDB& book);

// Makes the plain copy of the book file at the path when the cache folder has none for the file as it is,
// and keeps the folder within its bounds. For the thread that builds pair indexes. Never throws.
void UpdatePlainText(const std::filesystem::path& book, std::stop_token stop);

}  // namespace sorvane
