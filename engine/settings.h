#pragma once
// The program settings file, held in memory for the whole run: every window keeps its placement there under a
// section of its own, and the program its options. Also the program's folder.

#include <filesystem>
#include <memory>
#include <string>

#include "engine/inifile.h"

namespace sorvane {

// The program settings, from OpenSettingsIni until CloseSettingsIni or FreeSettings; nullptr before and
// after.
extern std::unique_ptr<TMemIniFile> SettingsIni;

// The program folder with a trailing separator, set by the desktop form.
extern std::filesystem::path AppDir;
// The folder of the program file with a trailing separator, set by InitDirectories.
extern std::filesystem::path ExeDir;

// Fills ExeDir at start; ClearDirectories empties it at the end.
void InitDirectories();
void ClearDirectories();

// The full path of the running program file.
std::filesystem::path ProgramFile();

// The program file's path with ".ini" appended ("sorvane3.ini" beside "sorvane3").
std::filesystem::path ProgramSettingsFile();

// SettingsIni becomes the settings file at path, or at its writable copy when path's folder cannot be
// written (MakeWritableCopy). A SettingsIni already open is replaced without being written. Throws
// EEngineError when the file exists but cannot be read.
void OpenSettingsIni(const std::filesystem::path& path);

// Writes SettingsIni to its file (creating it when missing) and frees it. Returns the message of a failed
// save (the old file is then kept as it was), or the note naming the copy the save kept of a file in a legacy
// encoding (see TMemIniFile::UpdateFile), else an empty text. Nothing to do when SettingsIni is nullptr.
std::string CloseSettingsIni();

// The last flush at the end of the run: SettingsIni is written only when its file exists and may be changed,
// then freed. Returns what CloseSettingsIni returns; never throws, and a second call does nothing (so a
// failure is reported once).
std::string FreeSettings();

}  // namespace sorvane
