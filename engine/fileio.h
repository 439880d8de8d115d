#pragma once
// Whole-file reads and safe whole-file writes. A save never leaves a half-written file in place of the old
// one: the new contents go to a temporary file in the same folder, reach the disk, and only then take the
// old file's name in one rename.
//
// Only regular files are read: a FIFO, a device or a socket that stands where a book or a settings file is
// expected is refused at once instead of holding the reader up for ever.
//
// Temporary files are named ".sorvane3-<name hash>.<pid>.<run>.<n>.tmp": short whatever the length of the
// target's name, and telling which file they were for (a hash of its name), which process made them and which
// run of that process (a random number chosen once per run). A save removes what earlier saves of the same
// file left behind when they were stopped (killed, power lost), in this form and in the older
// ".<file name>.<pid>.<run>.<n>.tmp": a temporary file whose process has ended, that an earlier process with
// this one's pid made (any older-form name, or another run number), or that nobody has written for a day. The
// temporary file of a save going on in another process, or in another thread of this run, is left alone.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bytes.h"

namespace sorvane {

// An open file descriptor, closed when the object goes.
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd = -1) : fd_(fd) {}
  TFileDescriptor(TFileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  ~TFileDescriptor();

  int get() const { return fd_; }
  // Closes now so that a failure of close (a delayed write error) can be seen. Returns true iff it succeeded.
  bool close();

 private:
  int fd_;
};

// Whether an open goes through a symbolic link at the path. The files the reader keeps for itself (the cache
// folder) are never read through one: a link there is none of the reader's making.
enum class TOpenLinks { Follow, Refuse };

// The file opened for reading, only when it is a regular file. The open never waits (a FIFO with no writer
// would block it), and what was opened is checked, not the name, so nothing can be swapped in between.
// Throws EEngineError "Cannot open file <name>: <reason>" when it cannot be opened or is no regular file
// ("not a regular file"; with TOpenLinks::Refuse, a symbolic link at the path gives the system's "Too many
// levels of symbolic links"), and "Cannot read file <name>: Is a directory" for a folder.
TFileDescriptor openRegularFile(const std::filesystem::path& path, TOpenLinks links = TOpenLinks::Follow);

// The whole contents of the file. Throws EEngineError as openRegularFile when it cannot be opened and
// "Cannot read file <name>: <reason>" when reading fails.
std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path);

// The first limit bytes of the file, or all of it when it is shorter. Throws as readWholeFile.
std::vector<std::uint8_t> readFileStart(const std::filesystem::path& path, std::size_t limit);

// Whether a save through a symbolic link replaces the file the link names.
enum class TLinkPolicy {
  // The link keeps pointing at the file it names, which receives the new contents: the user's own links
  // (a settings file kept in another folder of theirs).
  FollowLinks,
  // For files beside a book, whose folder may have come from anywhere: a link is followed only to a settings
  // file of the reader's naming ("<book>.vdb.ini", see isBookSettingsName) in the file's folder or below it,
  // so that books may share their notes. Any other link (one that leaves the folder, one to a book or to
  // anything else the reader did not write) is itself replaced by a regular file holding the new contents;
  // the file it named is never touched.
  StayInFolder,
  // For files at a path the person named (exports), and for the files the reader keeps for itself (the cache
  // folder): a link there is replaced by the new file, never written through, wherever it points.
  ReplaceLinks,
};

// True iff name is that of a book's settings file as the reader names it: a book's file name (ending in
// ".vdb") with ".ini" appended.
bool isBookSettingsName(const std::filesystem::path& name);

// True iff path is a symbolic link that a save under links does not follow. Such a file beside a book is not
// read either, so that a folder from elsewhere cannot have the reader take in (and keep a copy of) a file of
// the user's, or a book, that the link points at.
bool linkNotFollowed(const std::filesystem::path& path, TLinkPolicy links);

// Replaces the file's contents with bytes, or throws EEngineError ("Cannot create file <name>: <reason>",
// "Cannot write file <name>: <reason>") and leaves the old file as it was and no temporary file behind.
// A file that existed keeps its permission bits, and one the user may not write is refused; a symbolic link
// is treated as links says.
void writeFileAtomic(const std::filesystem::path& path, Bytes bytes,
                     TLinkPolicy links = TLinkPolicy::FollowLinks);

// A replacement of a file's contents written in pieces, as writeFileAtomic writes them: into a temporary file
// beside the file, which commit() gets to disk and gives the file's name. Gone without commit() (a failure, a
// build stopped), it leaves the old file as it was and no temporary file behind. Each call throws as
// writeFileAtomic does.
class TFileReplacement {
 public:
  explicit TFileReplacement(const std::filesystem::path& path, TLinkPolicy links = TLinkPolicy::FollowLinks);
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  // Appends the bytes.
  void write(Bytes bytes);
  // Writes the bytes at an offset, over what is there (a header filled in once the rest is known).
  void writeAt(Bytes bytes, std::uint64_t offset);
  void commit();

 private:
  std::filesystem::path path_, target_, temporary_;
  TFileDescriptor fd_;
  bool committed_ = false;
};

// The same replacement with the contents of the file at source, read in pieces, so a large file is never held
// in memory. Throws as writeFileAtomic, or as readWholeFile for source, and leaves the old file as it was.
void copyFileAtomic(const std::filesystem::path& source, const std::filesystem::path& path);

// Sets the modification time of what stands at the path to now, never through a symbolic link: a link there
// gets the time itself, and the file it names keeps its own. For the time of last use of a file the reader
// keeps for itself; nothing happens when it cannot be set.
void touchWithoutFollowing(const std::filesystem::path& path);

// Sixteen lower-case hexadecimal digits standing for text (64-bit FNV-1a): a short fixed-length stand-in in a
// file name for a name that may be too long for one.
std::string nameHash(std::string_view text);

}  // namespace sorvane
