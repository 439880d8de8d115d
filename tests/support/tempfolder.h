#pragma once
// A fresh folder for one test, removed with everything in it when the test ends.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::test {

class TempFolder {
 public:
  TempFolder();
  // A fresh folder inside `parent`.
  explicit TempFolder(const std::filesystem::path& parent);
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // The names of the entries in the folder, sorted.
  std::vector<std::string> entries() const;

 private:
  std::filesystem::path path_;
};

// An environment variable set to a value for as long as the object lives, then as it was (or unset).
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value);
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment();

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// What a file holds and its mode and modification time, for a test that a file is left alone; nothing when
// there is no such file.
struct FileState {
  std::vector<std::uint8_t> bytes;
  std::uint32_t mode = 0;
  std::int64_t modified = 0;  // nanoseconds since the epoch
  bool operator==(const FileState&) const = default;
};
std::optional<FileState> fileState(const std::filesystem::path& path);

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace sorvane::test
