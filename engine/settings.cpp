#include "engine/settings.h"

#include <exception>
#include <system_error>
#include <utility>

#include "engine/platform.h"

namespace sorvane {

std::unique_ptr<TMemIniFile> SettingsIni;
std::filesystem::path AppDir;
std::filesystem::path ExeDir;

namespace {

// The settings die with the program whatever happens here, so a failed save becomes a message to show.
std::string saveReportingFailure(TMemIniFile& ini) {
  try {
    ini.UpdateFile();
    return {};
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace

std::filesystem::path ProgramFile() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}

void InitDirectories() {
  ExeDir = ProgramFile().parent_path() / "";
}

void ClearDirectories() {
  ExeDir.clear();
}

std::filesystem::path ProgramSettingsFile() {
  std::filesystem::path path = ProgramFile();
  path += ".ini";
  return path;
}

void OpenSettingsIni(const std::filesystem::path& path) {
  SettingsIni = std::make_unique<TMemIniFile>(MakeWritableCopy(path));
}

std::string CloseSettingsIni() {
  const std::unique_ptr<TMemIniFile> ini = std::move(SettingsIni);
  return ini ? saveReportingFailure(*ini) : std::string();
}

std::string FreeSettings() {
  const std::unique_ptr<TMemIniFile> ini = std::move(SettingsIni);
  if (!ini) return {};
  const TFileSystemProbe& fs = FileSystemProbe();
  if (!fs.exists(ini->FileName()) || !fs.writable(ini->FileName())) return {};
  return saveReportingFailure(*ini);
}

}  // namespace sorvane
