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

// The private per-user cache folder for extracted resources and logos ($XDG_CACHE_HOME/sorvane3, else
// ~/.cache/sorvane3), created with mode 0700 when missing and tightened to it when found looser. Its contents
// may be wiped at any time: nothing a reader wrote goes there.
std::filesystem::path GetTempDir();

// The per-user folder for writable copies of settings files ($XDG_CONFIG_HOME/sorvane3, else
// ~/.config/sorvane3), created with mode 0700 when missing.
std::filesystem::path GetConfigDir();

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
