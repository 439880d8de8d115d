#pragma once
// A whole file mapped read-only into memory for as long as the object lives. Books and the glyph tools'
// component table are read through it; every read goes through the span, so nothing outside the file is read.
//
// A mapped file may be cut short under the reader (another program copies a new edition over it). Reading a
// page that is no longer in the file raises a bus error; every live mapping is registered with a process-wide
// bus-error handler, which puts zero pages in place of the lost part (from the faulting page to the end of
// the mapping) and marks the mapping damaged, so the read goes on and sees zeros. The readers treat zeros as
// a damaged book: an engine error or empty data. A bus error anywhere else is passed on to the handler that
// was there before (by default it ends the process).

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/bytes.h"
#include "engine/fileio.h"

namespace sorvane {

// Which file on disk, and its change time (nanoseconds since the epoch): the system sets the change time at
// every change of the file's contents or attributes, and no program can set it back. While the three are the
// same, the file's contents are.
struct TFileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t changed = 0;
  bool operator==(const TFileIdentity&) const = default;
};

// The identity of the file a descriptor stands for, or of the file a path names (through links); all zero
// when it cannot be told.
TFileIdentity FileIdentity(int fd);
TFileIdentity FileIdentity(const std::filesystem::path& path);

class TFileMapping {
 public:
  // Opens and maps the file. Throws EFileMappingError when it cannot be opened or mapped, or is no regular
  // file (see openRegularFile, which `links` is handed to).
  explicit TFileMapping(const std::filesystem::path& path, TOpenLinks links = TOpenLinks::Follow);
  ~TFileMapping();
  TFileMapping(const TFileMapping&) = delete;
  TFileMapping& operator=(const TFileMapping&) = delete;

  // The whole mapping, of the file's size at the open; valid while the object lives, even when the file has
  // since been cut short (the lost part reads as zeros).
  Bytes bytes() const { return {static_cast<const std::uint8_t*>(view_), size_}; }

  // Asks the system to read a part of the mapping ahead, in the background: the mapping is otherwise read
  // page by page as it is touched (a book is read as an index). Parts outside the mapping are ignored.
  void prefetch(Bytes part) const;
  // Maps a part of the mapping into the process at once, as its first reads would one page fault at a time:
  // read ahead in one go when the system's cache lacks it, then mapped. For small parts that every use of the
  // file reads. Parts outside the mapping are ignored, and so is a part the file no longer holds (its reads
  // then meet the bus-error guard as before).
  void populate(Bytes part) const;

  // Lets go of the pages of the mapping that this process has touched: they no longer count as its memory
  // and are read again (from the system's cache) when next touched. The bytes stay the same.
  void release() const;

  // True once a read has met a part of the mapping that the file no longer holds.
  bool damaged() const;
  // True when the file on disk is no longer the one that was mapped: damaged(), or the file at the path is
  // gone or differs in device, inode, size or modification time from what it was at the open.
  bool changedOnDisk() const;
  // True once the file mapped is known to be shorter than the mapping: a read has met a part it no longer
  // holds (damaged()), or the file at the path, still the one mapped, is now shorter than at the open. A file
  // cut inside a page it still has reads zeros past its new end without a fault: only its size tells. What
  // was read from a mapping cut short may have been such zeros.
  bool cutShort() const;
  // Removes the file at the path it was opened from while that is still the file mapped (the same device and
  // inode, whatever its times: a cache file's time of last use is set while it is mapped); a file put in its
  // place, or a link, stays. The mapping stays readable.
  void removeFromDisk() const;
  // The file's size and modification time (nanoseconds since the epoch) when it was mapped.
  std::uint64_t sizeAtOpen() const { return std::uint64_t(opened_.size); }
  std::int64_t modifiedAtOpen() const {
    return std::int64_t(opened_.modified.tv_sec) * 1'000'000'000 + opened_.modified.tv_nsec;
  }
  // The identity of the file mapped, as it was when it was mapped.
  TFileIdentity identityAtOpen() const { return identity_; }

 private:
  // What tells one state of a file on disk from another.
  struct TFileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
  };
  static TFileStamp stampOf(const struct stat& st);
  // True when the path names the file mapped itself (not a link to it); st receives what stands there.
  bool stillAtPath(struct stat& st) const;

  std::filesystem::path path_;
  TFileStamp opened_;
  TFileIdentity identity_;
  void* view_ = nullptr;
  std::size_t size_ = 0;
  // The mapping's entry in the bus-error handler's table; -1 when it has none (an empty file, or a full
  // table: then a cut-short file ends the process as it would without the handler).
  int guard_ = -1;
};

// Maps a file the reader keeps for itself in its cache folder, never through a symbolic link: a link found at
// the path is no file of the reader's making, and is removed (the link alone, never what it names) so that
// the file is made anew in its place. Null when no regular file stands there or it cannot be mapped.
std::unique_ptr<TFileMapping> MapCacheFile(const std::filesystem::path& path);

}  // namespace sorvane
