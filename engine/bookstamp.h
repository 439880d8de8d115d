#pragma once
// Whether a file derived from a book file (the book's pair index, a plain-text copy of its text) was made
// from this very book file as it is now. A derived file records the book's seal when it is made, and is used
// only while the book matches that seal; one that does not is made again. The seal covers the parts of the
// book the derived file is made from (named sections: "tokens" for the pair index) and is checked in two
// steps:
//
// 1. The stamp, cheap enough for every attach: the file's size and modification time; a CRC-32C of the 256
//    header bytes, which hold the book's own checksum of them; and a CRC-32C of the directories through which
//    the parts are read: the root directory of sections and, of each part, its table head, item end offsets,
//    keys and item names, but not the items. Another edition shows in them even with the same size, header
//    and modification time: an item that changes length moves the end offsets after it.
// 2. The contents: a CRC-32C of the whole of the parts. Summing them reads them all, so it is done when the
//    derived file is made, and later only when the book file may have changed without the stamp showing it
//    (two letters swapped keep every length). For that the seal keeps the identity of the book file whose
//    contents were summed (engine/filemapping.h): while the book file has the same device, inode and change
//    time, which the system sets at every write and no program can set back, its contents are the ones
//    summed. A copy, a rename or a file whose times were set back has another identity; its contents are
//    summed again before the derived file is used.
//
// The identity is kept only when the file had not changed for kSettled before its contents were summed: the
// system takes change times from a clock that moves in ticks, and a write in the same tick as the last one
// before the summing would leave the change time as it was.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/bytes.h"
#include "engine/filemapping.h"

namespace sorvane {

class TSorvaneDB;

// The sections of a book a derived file is made from, by name.
using TBookParts = std::span<const std::u16string_view>;

// What a book file says it is, for the parts.
struct TBookStamp {
  std::uint64_t size = 0;
  std::int64_t modified = 0;    // nanoseconds since the epoch
  std::uint32_t header = 0;     // CRC-32C of the 256 header bytes
  std::uint32_t directory = 0;  // CRC-32C of the root directory and of the parts' directories
  bool operator==(const TBookStamp&) const = default;
};

// What a derived file records of the book it is made from.
struct TBookSeal {
  TBookStamp stamp;
  std::uint32_t contents = 0;  // CRC-32C of the parts, whole
  TFileIdentity file;          // the book file whose contents were summed; all zero when none is kept
  bool operator==(const TBookSeal&) const = default;

  // The seal as kSize bytes, little-endian: size u64, modified i64, header u32, directory u32, contents u32,
  // u32 0, device u64, inode u64, changed i64.
  static constexpr std::size_t kSize = 56;
  std::array<std::uint8_t, kSize> bytes() const;
  // REQUIRES: at least kSize bytes.
  static TBookSeal read(Bytes bytes);
};

// How long a book file must have been left unchanged before its contents were summed for its identity to
// be kept in the seal.
constexpr std::chrono::seconds kSettled{1};

// The stamp of the open book. Reads the header and the directories (for the pair index of a book of 78 MB,
// some 100 KB already read by the open); never throws.
TBookStamp BookStamp(const TSorvaneDB& book, TBookParts parts);

// The CRC-32C of the parts, whole, read from the book file through a descriptor (the pages read do not stay
// in the process's memory). Nothing when the file at the book's path is no longer the one opened or cannot
// be read.
std::optional<std::uint32_t> SumBookContents(const TSorvaneDB& book, TBookParts parts);

// The seal of the open book: its stamp, its contents summed, and the file's identity when the file is still
// the one opened and had not changed for kSettled before. For whoever makes a derived file, after reading
// the parts for it: the contents summed are then the ones it was made from. Nothing when the contents cannot
// be read.
std::optional<TBookSeal> SealBook(const TSorvaneDB& book, TBookParts parts);

// How a seal is checked: with what the open book tells at once (its stamp and identity), or, when they do
// not tell, by summing its contents too (reads the parts: away from the window).
enum class TSealCheck { kAtOnce, kReadingContents };

// True when a derived file with this seal was made from the book file as it is: the same stamp, and the same
// file unchanged since it was sealed, or (kReadingContents) the same contents. Never throws.
bool BelongsToBook(const TBookSeal& seal, const TSorvaneDB& book, TBookParts parts, TSealCheck check);

}  // namespace sorvane
