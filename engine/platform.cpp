#include "engine/platform.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "engine/errors.h"
#include "engine/fileio.h"
#include "engine/textcodec.h"
#include "engine/widetext.h"

namespace sorvane {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// The longest file name the file systems take, in bytes.
constexpr std::size_t kMaxFileName = 255;
constexpr std::size_t kMaxHashedFileName = kMaxFileName - std::string_view(".orig").size();

const TFileSystemProbe* installedProbe = nullptr;

// The user's home: $HOME, else the account's entry; empty when neither names one. Never a shared folder in
// its place, where another user could have made the folders below first.
std::filesystem::path homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  std::array<char, 4096> buffer{};
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir == '/')
    return found->pw_dir;
  return {};
}

// $<xdgVariable>/sorvane3, else ~/<fallback>/sorvane3; empty without a home.
std::filesystem::path userFolder(const char* xdgVariable, const char* fallback) {
  if (const char* xdg = std::getenv(xdgVariable); xdg && *xdg == '/')
    return std::filesystem::path(xdg) / "sorvane3";
  const std::filesystem::path home = homeFolder();
  return home.empty() ? home : home / fallback / "sorvane3";
}

std::filesystem::path temporaryFolder() {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  return ec || folder.empty() ? std::filesystem::path("/tmp") : folder;
}

// A fresh private folder under the temporary folder; empty when none can be made.
std::filesystem::path makeFreshFolder() {
  std::string name = (temporaryFolder() / "sorvane3-XXXXXX").string();
  return ::mkdtemp(name.data()) ? std::filesystem::path(name) : std::filesystem::path();
}

std::filesystem::path programFile() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}

// A file name that stands for a whole path: "%" and "/" are escaped, so different paths never meet. When that
// is longer than a file name may be, a hash of it and as much of its end (the book's own name) as fits stand
// in for it, short enough to leave room for a ".orig" beside it. Such a name begins with a hexadecimal digit
// where an escaped absolute path begins with "%", so the two forms never meet either, and names that fit are
// the same as ever, so copies made before are still found.
std::string pathAsFileName(const std::filesystem::path& path) {
  std::string name;
  for (char c : path.string()) {
    if (c == '%')
      name += "%25";
    else if (c == '/')
      name += "%2F";
    else
      name += c;
  }
  if (name.size() <= kMaxFileName) return name;
  std::string hashed = nameHash(name) + "-";
  std::size_t start = name.size() - (kMaxHashedFileName - hashed.size());
  // Not from the middle of a UTF-8 character.
  while (start < name.size() && (std::uint8_t(name[start]) & 0xC0) == 0x80) ++start;
  return hashed.append(name, start);
}

char32_t codePoint(std::uint32_t stored) {
  const char32_t cp = stored >> 8;
  return cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? kReplacement : cp;
}

}  // namespace

std::uint32_t GetTickCount() {
  using namespace std::chrono;
  return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void QueryPerformanceCounter(std::int64_t& counter) {
  counter = std::chrono::steady_clock::now().time_since_epoch().count();
}

std::int64_t QueryPerformanceFrequency() {
  using period = std::chrono::steady_clock::period;
  return period::den / period::num;
}

bool MakePrivateFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // Opened without following a link, so the checks and the change of mode are made on the same folder.
  const TFileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
  if ((info.st_mode & 0777) == 0700) return true;
  // A folder that others could write into may already hold their files; one they could only look into
  // holds nothing of theirs and becomes private.
  if ((info.st_mode & 022) != 0) return false;
  return ::fchmod(fd.get(), 0700) == 0;
}

bool MakeCacheFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_symlink(folder, ec)) ::unlink(folder.c_str());
  return MakePrivateFolder(folder);
}

std::filesystem::path GetTempDir() {
  const std::filesystem::path folder = userFolder("XDG_CACHE_HOME", ".cache");
  if (MakePrivateFolder(folder)) return folder;
  // Nothing in the cache must outlive the run, so a folder of this run's own serves. It is checked again on
  // every use: a cleaner of the temporary folder may remove it, and someone else make one in its place.
  static const std::filesystem::path fresh = makeFreshFolder();
  if (!MakePrivateFolder(fresh)) throw EEngineError("Cannot make a private folder for extracted files");
  return fresh;
}

std::filesystem::path GetConfigDir() {
  const std::filesystem::path folder = userFolder("XDG_CONFIG_HOME", ".config");
  if (!MakePrivateFolder(folder))
    throw EEngineError("The settings folder " + folder.string() + " is not private to this user");
  return folder;
}

std::filesystem::path GetRuntimeDir() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime && *runtime == '/' && MakePrivateFolder(runtime))
    return runtime;
  // The same name on every start of this user, so that a second start finds the first one's lock.
  const std::filesystem::path folder = temporaryFolder() / ("sorvane3-" + std::to_string(::geteuid()));
  return MakePrivateFolder(folder) ? folder : std::filesystem::path();
}

bool TFileSystemProbe::exists(const std::filesystem::path& path) const {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

bool TFileSystemProbe::writable(const std::filesystem::path& path) const {
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY)) return false;
  return ::access(path.c_str(), W_OK) == 0;
}

const TFileSystemProbe& FileSystemProbe() {
  static const TFileSystemProbe real;
  return installedProbe ? *installedProbe : real;
}

void SetFileSystemProbe(const TFileSystemProbe* probe) {
  installedProbe = probe;
}

bool IsReadOnlyMedium(const std::filesystem::path& path) {
  const std::filesystem::path file = path.empty() ? programFile() : path;
  const TFileSystemProbe& fs = FileSystemProbe();
  return fs.exists(file) && !fs.writable(file);
}

std::filesystem::path MakeWritableCopy(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec).lexically_normal();
  const TFileSystemProbe& fs = FileSystemProbe();
  const bool exists = fs.exists(full);
  // A settings file that does not exist yet is written beside its book only when that folder takes it.
  if (exists ? fs.writable(full) : fs.writable(full.parent_path())) return full;
  const std::filesystem::path copy = GetConfigDir() / pathAsFileName(full);
  if (exists && !fs.exists(copy)) {
    std::filesystem::copy_file(full, copy, std::filesystem::copy_options::skip_existing, ec);
    std::filesystem::permissions(copy,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ec);
  }
  return copy;
}

std::array<char16_t, 2> CodeToUtf16(std::uint32_t stored) {
  const char32_t cp = codePoint(stored);
  if (cp < 0x10000) return {char16_t(cp), 0};
  return {highSurrogateOf(cp), lowSurrogateOf(cp)};
}

std::string CodeToUtf8Hex(std::uint32_t stored) {
  char32_t cp = codePoint(stored);
  const int n = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  static constexpr unsigned char kLead[] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
  std::string bytes(std::size_t(n), '\0');
  for (int i = n - 1; i >= 1; --i, cp >>= 6) bytes[std::size_t(i)] = char(0x80 | (cp & 0x3F));
  bytes[0] = char(cp | kLead[n]);
  char variant[3];
  std::snprintf(variant, sizeof variant, "%.02X", unsigned(stored & 0xFF));
  return bytes + variant;
}

std::u16string Utf8ToWide(std::string_view bytes) {
  return utf8ToUtf16(bytes);
}

}  // namespace sorvane
