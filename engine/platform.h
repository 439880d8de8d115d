#pragma once
// The few platform services the engine needs (clock, counter, private folders, writable copies of settings
// files) and the conversions of the component table's stored character codes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace sorvane {

// Milliseconds of a monotonic clock.
std::uint32_t GetTickCount();
// A high-resolution monotonic counter and its ticks per second (search timing).
void QueryPerformanceCounter(std::int64_t& counter);
std::int64_t QueryPerformanceFrequency();

// True iff folder may hold this user's private files: a directory, not a link, owned by the effective user,
// with no access for group or others. A missing folder is made so (its parents as needed, with the usual
// mode); one of the user's own that others may only read or enter is tightened to 0700. A folder that
// others could write into (it may already hold their files), a link and someone else's folder are never
// used: false, and nothing is changed.
bool MakePrivateFolder(const std::filesystem::path& folder);

// A private folder (as MakePrivateFolder makes it) inside the cache folder, for files the reader makes for
// itself: a symbolic link standing at its path is none of the reader's making, and is removed (the link
// alone, never what it names) so that the folder is made anew. True iff the folder may be used.
bool MakeCacheFolder(const std::filesystem::path& folder);

// The private per-user cache folder for extracted resources and logos ($XDG_CACHE_HOME/sorvane3, else
// ~/.cache/sorvane3, the home from the account when $HOME is unset), made private by MakePrivateFolder. When
// that folder cannot be, a fresh private folder under the temporary folder, the same for the rest of the
// run. Its contents may be wiped at any time: nothing a reader wrote goes there. Throws EEngineError when no
// private folder can be had.
std::filesystem::path GetTempDir();

// The per-user folder for writable copies of settings files ($XDG_CONFIG_HOME/sorvane3, else
// ~/.config/sorvane3), made private by MakePrivateFolder. Throws EEngineError when it cannot be: the notes
// kept there must be found again on the next run, so no other folder stands in for it.
std::filesystem::path GetConfigDir();

// The user's run-time folder for the single-instance lock and socket: $XDG_RUNTIME_DIR, else
// <temporary folder>/sorvane3-<uid>, each only when MakePrivateFolder accepts it; empty when neither does.
std::filesystem::path GetRuntimeDir();

// How the file routines see the file system; tests put in their own to play a read-only medium even when
// they run as root, for whom every permission check passes.
class TFileSystemProbe {
 public:
  virtual ~TFileSystemProbe() = default;
  virtual bool exists(const std::filesystem::path& path) const;
  // True when the file (or folder) may be changed: its file system is not mounted read-only and the process
  // has write access to it. Nothing is changed to find out.
  virtual bool writable(const std::filesystem::path& path) const;
};

// The probe in use; a test may install its own (nullptr restores the real one).
const TFileSystemProbe& FileSystemProbe();
void SetFileSystemProbe(const TFileSystemProbe* probe);

// True when the file exists and cannot be changed where it is. An empty path means the program file.
bool IsReadOnlyMedium(const std::filesystem::path& path);

// The path at which a settings file may be written. Where the file (or, when it does not exist yet, its
// folder) cannot be changed, a copy under GetConfigDir(), named after the whole source path so that two books
// of the same file name never share one (a path too long for a file name is named by a hash of it and its
// end), made once and reused on later runs; otherwise the file's full path.
std::filesystem::path MakeWritableCopy(const std::filesystem::path& path);

// A stored character code holds the code point in bits 8..31 and a variant number in bits 0..7.
// Codes outside Unicode or in the surrogate range give U+FFFD.
std::array<char16_t, 2> CodeToUtf16(std::uint32_t stored);
// The code point's UTF-8 bytes followed by the variant number as two upper-case hexadecimal digits.
std::string CodeToUtf8Hex(std::uint32_t stored);
// UTF-8 bytes as UTF-16; bytes that are not UTF-8 become U+FFFD.
std::u16string Utf8ToWide(std::string_view bytes);

}  // namespace sorvane
