#include "engine/settings.h"

#include <exception>
#include <system_error>
#include <utility>

#include "engine/multilingual.h"
#include "engine/platform.h"
#include "engine/textcodec.h"

namespace sorvane {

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

std::filesystem::path ExecutableFolder() {
  return ProgramFile().parent_path() / "";
}

std::filesystem::path ProgramSettingsFile() {
  std::filesystem::path path = ProgramFile();
  path += ".ini";
  return path;
}

TProgramSettings::TProgramSettings(const std::filesystem::path& programFolder)
    : programFolder_(programFolder.empty() ? programFolder : programFolder / "") {}

void TProgramSettings::OpenSettingsIni(const std::filesystem::path& path) {
  ini_ = std::make_unique<TMemIniFile>(MakeWritableCopy(path));
}

std::string TProgramSettings::CloseSettingsIni() {
  const std::unique_ptr<TMemIniFile> ini = std::move(ini_);
  return ini ? saveReportingFailure(*ini) : std::string();
}

std::string TProgramSettings::FreeSettings() {
  const std::unique_ptr<TMemIniFile> ini = std::move(ini_);
  if (!ini) return {};
  const TFileSystemProbe& fs = FileSystemProbe();
  if (!fs.exists(ini->FileName()) || !fs.writable(ini->FileName())) return {};
  return saveReportingFailure(*ini);
}

}  // namespace sorvane
