#pragma once
// A book's own settings file: the book's file name with ".ini" appended (or its writable copy when the
// book's folder cannot be written). It holds the view settings of the book's window in section [setting],
// the find histories of its full-text panels and the reader's notes, one section per kind. The notes are the
// reader's own work: the file is read once when the window opens and written back as a whole, atomically,
// when it closes; a file that cannot be read is never replaced. A book's folder may have come from anywhere,
// so the file is written through a symbolic link only when the link names another book's settings file in
// that folder; any other link (to a book, to a file outside the folder) is replaced by the reader's own file
// and what it named is left as it was (TLinkPolicy::StayInFolder).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/annotationstore.h"
#include "engine/inifile.h"

namespace sorvane {

inline constexpr std::u16string_view kViewSection = u"setting";

// The view settings of a book window, as section [setting] holds them. Colours are 0x00BBGGRR.
struct TBookViewSettings {
  bool lockrange = true;
  std::int32_t defaultnotecolor = 0x808080;
  std::int32_t defaultnotebgcolor = 0xFFFFFF;
  std::int32_t defaultbookmarkcolor = 0xFF0000;
  bool hidenohit = false;  // "cbHideNoHit"
  std::int32_t treewidth = 237;
  std::int32_t fontsize = 12;
  std::int32_t fontcolor = 0;
  std::u16string systemfont = u"Tahoma";
  // Read only: taken from the program settings when the book has none, and not written back.
  std::int32_t textbgcolor = 0xFFFFFF;
  std::int32_t textcolor = 0;
  std::int32_t textbgcolor2 = 0xFFFFFF;
  std::int32_t treefontsize = 12;
  std::int32_t treefontcolor = 0;
  bool showtree = true;
  std::int32_t codeconv = 0;
  bool paraseperator = false;
  std::int32_t excerptline = 0;
  std::int32_t excerpttype = 0;
  bool autofocus = false;
  std::int32_t lastmarkercolor = 0xFF4F4F;
  std::int32_t custommarkercolor = 0xFF4F4F;
  std::int32_t custommarkercolor1 = 0x4FFF4F;
  std::int32_t custommarkercolor2 = 0xFFFF4F;
  std::int32_t custommarkercolor3 = 0x4F4FFF;
  std::int32_t textviewerh = 0;
  std::int32_t line = 0;
  std::int32_t dictmatchtype = 0;
  std::int32_t pageindex = 0;
  bool usenote = true;
  bool vertical = false;  // the main viewer's columns, from right to left
  // Written only: the next opening always wraps and never numbers lines.
  bool wrap = true;
  bool showlineno = false;
  // The font of the active tree or grid; not written when empty (the active page has neither).
  std::u16string treefont;
};

// Where the settings of the book at file are kept: file + ".ini", or its writable copy (MakeWritableCopy).
std::filesystem::path BookSettingsFile(const std::filesystem::path& book);

// The settings file of the book at file, read into memory. A missing file is first created holding one
// blank line, unless readOnlyMedium is set (the object then starts empty and the file is made by the first
// save). When no place can take the file (the book's folder is read-only and there is no folder for a
// writable copy), the file beside the book is read as it is, when there is one, and nothing is created:
// BookSettingsWritable then says so. Throws EEngineError when the file exists but cannot be read, or cannot
// be created.
std::unique_ptr<TMemIniFile> OpenBookSettings(const std::filesystem::path& book, bool readOnlyMedium);
// True when a save can reach the settings file at file: the file may be changed, or, when it does not exist
// yet, its folder takes new files.
bool BookSettingsWritable(const std::filesystem::path& file);

// Section [setting] of book, each key missing there taking its value from defaults; "textbgcolor",
// "textcolor" and "textbgcolor2" fall back on the program settings' [setting] (when program is given)
// before defaults.
TBookViewSettings ReadViewSettings(const TMemIniFile& book, const TMemIniFile* program,
                                   const TBookViewSettings& defaults);
// Replaces section [setting] with the settings that are written back.
void WriteViewSettings(TMemIniFile& book, const TBookViewSettings& settings);

// The find histories of a full-text panel live in the section named after the panel: key "tofind" for the
// find box, "dicttofind" for the dictionary box, each the hex form (engine/codeconv.h) of its lines, every
// line followed by CR LF.
inline constexpr std::u16string_view kFindHistoryKey = u"tofind";
inline constexpr std::u16string_view kDictHistoryKey = u"dicttofind";
inline constexpr std::size_t kMaxFindHistory = 15;
// The lines kept under key (at most kMaxFindHistory of them); nullopt when the file has no such key.
std::optional<std::vector<std::u16string>> ReadFindHistory(const TMemIniFile& book, std::u16string_view panel,
                                                           std::u16string_view key);
// Keeps the first kMaxFindHistory lines under key.
void WriteFindHistory(TMemIniFile& book, std::u16string_view panel, std::u16string_view key,
                      std::span<const std::u16string> lines);

// The match type a list panel (dictionary, topic, token) showed last, in the section named after the panel.
inline constexpr std::u16string_view kMatchTypeKey = u"matchtype";
// nullopt when the file has none; a number out of the list's range is brought into it.
std::optional<std::int32_t> ReadMatchType(const TMemIniFile& book, std::u16string_view panel);
void WriteMatchType(TMemIniFile& book, std::u16string_view panel, std::int32_t matchType);

}  // namespace sorvane
