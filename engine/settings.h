#pragma once
// The program settings file, held in memory for the whole run: every window keeps its placement there under a
// section of its own, and the program its options. Also the program's folder.
//
// Nothing here is program-wide: the desktop builds one TProgramSettings at start-up and hands it to whoever
// reads the settings or the program folder, so two of them (two runs' files and folders) can stand side by
// side in one process.

#include <filesystem>
#include <memory>
#include <string>

#include "engine/inifile.h"

namespace sorvane {

// The full path of the running program file.
std::filesystem::path ProgramFile();

// The folder of the program file with a trailing separator.
std::filesystem::path ExecutableFolder();

// The program file's path with ".ini" appended ("sorvane3.ini" beside "sorvane3").
std::filesystem::path ProgramSettingsFile();

class TProgramSettings {
 public:
  // programFolder: where the glyph library, styles, language files, logos and books are; kept with a
  // trailing separator (empty stays empty).
  explicit TProgramSettings(const std::filesystem::path& programFolder = {});
  TProgramSettings(const TProgramSettings&) = delete;
  TProgramSettings& operator=(const TProgramSettings&) = delete;

  const std::filesystem::path& ProgramFolder() const { return programFolder_; }

  // The settings, from OpenSettingsIni until CloseSettingsIni or FreeSettings; nullptr before and after.
  TMemIniFile* SettingsIni() const { return ini_.get(); }

  // The settings become the file at path, or its writable copy when path's folder cannot be written
  // (MakeWritableCopy). A file already open is replaced without being written. Throws EEngineError when the
  // file exists but cannot be read.
  void OpenSettingsIni(const std::filesystem::path& path);

  // Writes the settings to their file (creating it when missing) and frees them. Returns the message of a
  // failed save (the old file is then kept as it was), or the note naming the copy the save kept of a file in
  // a legacy encoding (see TMemIniFile::UpdateFile), else an empty text. Nothing to do when none are open.
  std::string CloseSettingsIni();

  // The last flush at the end of the run: the settings are written only when their file exists and may be
  // changed, then freed. Returns what CloseSettingsIni returns; never throws, and a second call does nothing
  // (so a failure is reported once).
  std::string FreeSettings();

 private:
  std::filesystem::path programFolder_;
  std::unique_ptr<TMemIniFile> ini_;
};

}  // namespace sorvane
