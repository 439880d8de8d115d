#include "engine/settings.h"

#include <exception>
#include <system_error>
#include <utility>

#include "engine/multilingual.h"
#include "engine/platform.h"
#include "engine/textcodec.h"

namespace sorvane {

std::unique_ptr<TMemIniFile> SettingsIni;
std::filesystem::path AppDir;
std::filesystem::path ExeDir;

namespace {

// The settings die with the program whatever happens here, so a failed save becomes a message to show, and
// so does the copy of a file in a legacy encoding that the save kept.
std::string saveReportingFailure(TMemIniFile& ini) {
  try {
    const std::filesystem::path kept = ini.UpdateFile();
    if (kept.empty()) return {};
    return utf16ToUtf8(TranslateStr(u"keptoldsettings")) + "\n" + kept.string();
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
