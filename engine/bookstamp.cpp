/*
 * Computes and checks the seal of a book file for the derived files made from it. BookStamp sums
 * the header CRC and the directories of the root and of each named part; SumBookContents reads the
 * parts whole through a fresh descriptor; SealBook joins both with the file identity when the file
 * was settled. BelongsToBook compares the stamp first and sums contents only when the identity
 * does not already decide it and the caller allows it.
 */
#include "engine/bookstamp.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "engine/crc32.h"
#include "engine/fileio.h"
#include "engine/romblock.h"
#include "engine/vdb.h"

namespace sorvane {
namespace {

// Continues the CRC-32C with the directory of the block table at the start of `image`: its head and the bytes
// from the end of its last item's data to the end of the table (the names item, the end offsets and the
// keys), read ahead in one go. A table that cannot be read is summed whole.
std::uint32_t sumDirectory(const TSorvaneDB& book, Bytes image, std::uint32_t crc) {
  // The fixed head of a block table, summed before its directory tail.
  constexpr std::size_t kHead = 16;
  try {
    const TROMBlocks table(image);
    // This is the table's own length within the image: everything before the rest that the table
    // does not use.
    const std::size_t end = image.size() - table.rest().size();
    std::size_t itemsEnd = kHead;
    if (table.count() > 0) {
      const Bytes last = table.getitem(table.count() - 1);
      // Without a readable last item the items' end is unknown, so every byte of the table is
      // summed.
      if (last.data() == nullptr) return crc32c(image.first(end), crc);
      itemsEnd = std::size_t(last.data() + last.size() - image.data());
    }
    crc = crc32c(image.first(kHead), crc);
    // When the items reach the table's end, there is no directory tail to add beyond the head.
    if (itemsEnd >= end) return crc;
    const Bytes tail = image.subspan(itemsEnd, end - itemsEnd);
    // The tail is asked for ahead of summing so it is read in one go.
    book.prefetch(tail);
    return crc32c(tail, crc);
  } catch (const std::exception&) {
    // The table constructor throws when the image does not hold a valid table; the whole image is
    // then summed instead.
    return crc32c(image, crc);
  }
}

// The part's bytes in the book file; empty when the book has no such section.
Bytes partImage(const TSorvaneDB& book, std::u16string_view part) {
  return book.rootdirectory().getitembyname(part);
}

}  // namespace

std::array<std::uint8_t, TBookSeal::kSize> TBookSeal::bytes() const {
  // Value-initialisation leaves bytes 28..31, which no store writes, as zero.
  std::array<std::uint8_t, kSize> out{};
  storeU64(&out[0], stamp.size);
  storeU64(&out[8], std::uint64_t(stamp.modified));
  storeU32(&out[16], stamp.header);
  storeU32(&out[20], stamp.directory);
  storeU32(&out[24], contents);
  storeU64(&out[32], file.device);
  storeU64(&out[40], file.inode);
  storeU64(&out[48], std::uint64_t(file.changed));
  return out;
}

TBookSeal TBookSeal::read(Bytes bytes) {
  TBookSeal seal;
  seal.stamp = {loadU64(bytes, 0), std::int64_t(loadU64(bytes, 8)), loadU32(bytes, 16), loadU32(bytes, 20)};
  seal.contents = loadU32(bytes, 24);
  seal.file = {loadU64(bytes, 32), loadU64(bytes, 40), std::int64_t(loadU64(bytes, 48))};
  return seal;
}

TBookStamp BookStamp(const TSorvaneDB& book, TBookParts parts) {
  TBookStamp stamp{book.filesize(), book.filemodified(), crc32c(book.header()), 0};
  // The root directory of sections starts right after the fixed header.
  std::uint32_t crc = sumDirectory(book, book.sectionaddress(TSorvaneDB::kHeaderSize), 0);
  for (std::u16string_view part : parts) {
    const Bytes image = partImage(book, part);
    // An absent part and an empty one differ.
    const std::uint8_t present = image.data() != nullptr;
    crc = crc32c(Bytes(&present, 1), crc);
    if (present) crc = sumDirectory(book, image, crc);
  }
  stamp.directory = crc;
  return stamp;
}

std::optional<std::uint32_t> SumBookContents(const TSorvaneDB& book, TBookParts parts) {
  try {
    const TFileDescriptor fd = openRegularFile(book.filename());
    const TFileIdentity opened = book.fileidentity(), now = FileIdentity(fd.get());
    // The path now names another file than the one mapped, so its bytes would not be this book's.
    if (now.device != opened.device || now.inode != opened.inode) return std::nullopt;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // Section 0 starts at the start of the mapped file, so image.data() - file is a part's file
    // offset.
    const std::uint8_t* const file = book.sectionaddress(0).data();
    // One 1 MiB buffer is reused for every read.
    std::vector<std::uint8_t> buffer(std::size_t(1) << 20);
    std::uint32_t crc = 0;
    for (std::u16string_view part : parts) {
      const Bytes image = partImage(book, part);
      const std::uint8_t present = image.data() != nullptr;
      crc = crc32c(Bytes(&present, 1), crc);
      for (std::size_t done = 0; done < image.size();) {
        const std::size_t want = std::min(buffer.size(), image.size() - done);
        const ssize_t got = ::pread(fd.get(), buffer.data(), want, off_t(image.data() - file + done));
        // A zero read means the file ended before the part did; an interrupted read is retried.
        if (got <= 0) {
          if (got < 0 && errno == EINTR) continue;
          return std::nullopt;
        }
        crc = crc32c(Bytes(buffer).first(std::size_t(got)), crc);
        done += std::size_t(got);
      }
    }
    return crc;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<TBookSeal> SealBook(const TSorvaneDB& book, TBookParts parts) {
  TBookSeal seal;
  seal.stamp = BookStamp(book, parts);
  const TFileIdentity opened = book.fileidentity();
  // The clock is read before summing, so settledness is judged against the moment the read began.
  const std::int64_t summing = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
  const std::optional<std::uint32_t> contents = SumBookContents(book, parts);
  if (!contents) return std::nullopt;
  seal.contents = *contents;
  // A file changed at t with summing at t + 0.5 s is not settled; its identity stays zero, and
  // later checks must sum contents.
  const bool settled = opened.changed < summing - std::chrono::nanoseconds(kSettled).count();
  // The identity is kept only when it is real (nonzero inode) and the path still names the same
  // unchanged file after summing.
  if (opened.inode != 0 && settled && FileIdentity(book.filename()) == opened) seal.file = opened;
  return seal;
}

bool BelongsToBook(const TBookSeal& seal, const TSorvaneDB& book, TBookParts parts, TSealCheck check) {
  if (seal.stamp != BookStamp(book, parts)) return false;
  // The same unchanged file proves the contents without reading them.
  if (seal.file.inode != 0 && seal.file == book.fileidentity()) return true;
  // Otherwise only kReadingContents may decide, by summing the parts again.
  return check == TSealCheck::kReadingContents && SumBookContents(book, parts) == seal.contents;
}

}  // namespace sorvane
