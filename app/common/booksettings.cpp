/*
 * Finds, creates, reads and writes a book's settings file held in one TMemIniFile.
 * OpenBookSettings picks the path, through BookSettingsFile or, when that throws, the file beside
 * the book, creates a blank file when it can, and loads it. ReadViewSettings, ReadFindHistory and
 * ReadMatchType then pull values out of that object, and the writers put them back into it. Every
 * integer read is clamped and every colour masked, so the window never sees an out-of-range value.
 * None of these functions writes the object itself to disk.
 */
#include "app/common/booksettings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/codeconv.h"
#include "engine/errors.h"
#include "engine/fileio.h"
#include "engine/platform.h"
#include "engine/widestrings.h"

namespace sorvane {

namespace {

// A fresh settings file: one line holding a blank, in the form every settings file is written in.
constexpr std::array<std::uint8_t, 4> kBlankSettingsFile = {0xFF, 0xFE, ' ', 0};

// The values a window can show. A settings file may hold anything (a hand edit, another program, a damaged
// disk): every number is brought into its range when read, so a hostile value neither blanks the window nor
// is saved back.
struct TRange {
  // Inclusive bounds for std::clamp: a value below lo becomes lo, one above hi becomes hi.
  std::int32_t lo;
  std::int32_t hi;
};
constexpr TRange kTreeWidths{0, 4096};
// Shared by the text and the tree font size: a stored 200 reads as 96, a stored 2 as 6.
constexpr TRange kFontSizes{6, 96};
constexpr TRange kViewerHeights{0, 8192};
// Any non-negative line number passes; only a negative one is raised to 0.
constexpr TRange kLines{0, std::numeric_limits<std::int32_t>::max()};
constexpr TRange kConversions{codeconv::kKeepScript, codeconv::kToTraditional};
constexpr TRange kExcerptLines{0, 100};
constexpr TRange kFilterModes{0, 5};
// Also the range ReadMatchType uses, so a list index read from either place lies in 0..255.
constexpr TRange kListIndexes{0, 255};

// Gives the key's value, or def when the key is missing, clamped into range; def is clamped as
// well, so a default outside the range does not come through unchanged.
std::int32_t readInt(const TMemIniFile& ini, std::u16string_view key, std::int32_t def, TRange range) {
  return std::clamp(ini.ReadInteger(kViewSection, key, def), range.lo, range.hi);
}

// Colours are 0x00BBGGRR: whatever stands in the high byte is no part of a colour.
std::int32_t readColour(const TMemIniFile& ini, std::u16string_view key, std::int32_t def) {
  // Example: a stored 0x12345678 reads as 0x00345678; a default is masked the same way.
  return ini.ReadInteger(kViewSection, key, def) & 0xFFFFFF;
}

bool readBool(const TMemIniFile& ini, std::u16string_view key, bool def) {
  return ini.ReadBool(kViewSection, key, def);
}

// A colour the book may set for itself and the program sets for every book.
std::int32_t readColour(const TMemIniFile& book, const TMemIniFile* program, std::u16string_view key,
                        std::int32_t def) {
  // The program's value replaces def, and the book's own key, when present, replaces that: book
  // first, then program, then def, masked either way.
  if (program) def = program->ReadInteger(kViewSection, key, def);
  return readColour(book, key, def);
}

// Appends to the whole name rather than replacing the extension: "a.vdb" becomes "a.vdb.ini".
std::filesystem::path besideBook(const std::filesystem::path& book) {
  std::filesystem::path name = book;
  return name += ".ini";
}

}  // namespace

std::filesystem::path BookSettingsFile(const std::filesystem::path& book) {
  // OpenBookSettings catches an EEngineError thrown from here and falls back on besideBook.
  return MakeWritableCopy(besideBook(book));
}

bool BookSettingsWritable(const std::filesystem::path& file) {
  const TFileSystemProbe& fs = FileSystemProbe();
  // A missing file would be created in its folder, so for one the question is whether that folder
  // takes new files.
  return fs.exists(file) ? fs.writable(file) : fs.writable(file.parent_path());
}

std::unique_ptr<TMemIniFile> OpenBookSettings(const std::filesystem::path& book, bool readOnlyMedium) {
  std::filesystem::path file;
  try {
    file = BookSettingsFile(book);
  } catch (const EEngineError&) {
    // No folder for a writable copy: the notes beside the book are still the reader's to see.
    file = besideBook(book);
  }
  // Only creates: an existing file, even an empty or damaged one, is not rewritten here, and
  // nothing is written when the chosen place cannot take a file.
  if (!readOnlyMedium && !FileSystemProbe().exists(file) && BookSettingsWritable(file))
    writeFileAtomic(file, kBlankSettingsFile, TLinkPolicy::StayInFolder);
  // Read under the same link policy the blank file was written with.
  return std::make_unique<TMemIniFile>(file, TLinkPolicy::StayInFolder);
}

TBookViewSettings ReadViewSettings(const TMemIniFile& book, const TMemIniFile* program,
                                   const TBookViewSettings& defaults) {
  // Starting from a copy of defaults keeps every field not read below, such as wrap and
  // showlineno, at its default.
  TBookViewSettings s = defaults;
  s.lockrange = readBool(book, u"lockrange", defaults.lockrange);
  s.defaultnotecolor = readColour(book, u"defaultnotecolor", defaults.defaultnotecolor);
  s.defaultnotebgcolor = readColour(book, u"defaultnotebgcolor", defaults.defaultnotebgcolor);
  s.defaultbookmarkcolor = readColour(book, u"defaultbookmarkcolor", defaults.defaultbookmarkcolor);
  s.hidenohit = readBool(book, u"cbHideNoHit", defaults.hidenohit);
  s.treewidth = readInt(book, u"treewidth", defaults.treewidth, kTreeWidths);
  s.fontsize = readInt(book, u"fontsize", defaults.fontsize, kFontSizes);
  s.fontcolor = readColour(book, u"fontcolor", defaults.fontcolor);
  // Font names are taken as stored; only the numbers are brought into range.
  s.systemfont = book.ReadString(kViewSection, u"systemfont", defaults.systemfont);
  s.textbgcolor = readColour(book, program, u"textbgcolor", defaults.textbgcolor);
  s.textcolor = readColour(book, program, u"textcolor", defaults.textcolor);
  s.treefontsize = readInt(book, u"treefontsize", defaults.treefontsize, kFontSizes);
  s.treefontcolor = readColour(book, u"treefontcolor", defaults.treefontcolor);
  s.textbgcolor2 = readColour(book, program, u"textbgcolor2", defaults.textbgcolor2);
  s.showtree = readBool(book, u"showtree", defaults.showtree);
  s.codeconv = readInt(book, u"codeconv", defaults.codeconv, kConversions);
  s.paraseperator = readBool(book, u"paraseperator", defaults.paraseperator);
  s.vertical = readBool(book, u"vertical", defaults.vertical);
  s.excerptline = readInt(book, u"excerptline", defaults.excerptline, kExcerptLines);
  s.excerpttype = readInt(book, u"excerpttype", defaults.excerpttype, kFilterModes);
  s.autofocus = readBool(book, u"autofocus", defaults.autofocus);
  s.lastmarkercolor = readColour(book, u"lastmarkercolor", defaults.lastmarkercolor);
  s.custommarkercolor = readColour(book, u"custommarkercolor", defaults.custommarkercolor);
  s.custommarkercolor1 = readColour(book, u"custommarkercolor1", defaults.custommarkercolor1);
  s.custommarkercolor2 = readColour(book, u"custommarkercolor2", defaults.custommarkercolor2);
  s.custommarkercolor3 = readColour(book, u"custommarkercolor3", defaults.custommarkercolor3);
  s.textviewerh = readInt(book, u"textviewerh", defaults.textviewerh, kViewerHeights);
  s.line = readInt(book, u"line", defaults.line, kLines);
  s.dictmatchtype = readInt(book, u"dictmatchtype", defaults.dictmatchtype, kListIndexes);
  s.pageindex = readInt(book, u"pageindex", defaults.pageindex, kListIndexes);
  s.usenote = readBool(book, u"usenote", defaults.usenote);
  s.treefont = book.ReadString(kViewSection, u"treefont", defaults.treefont);
  return s;
}

void WriteViewSettings(TMemIniFile& book, const TBookViewSettings& s) {
  // Erasing first drops every key this function does not write, among them textbgcolor, textcolor
  // and textbgcolor2, so the section holds exactly what follows.
  book.EraseSection(kViewSection);
  const auto writeInt = [&](std::u16string_view key, std::int32_t value) {
    book.WriteInteger(kViewSection, key, value);
  };
  const auto writeBool = [&](std::u16string_view key, bool value) {
    book.WriteBool(kViewSection, key, value);
  };
  // Values go out as they stand in s; ReadViewSettings clamps them again on the next read.
  writeInt(u"dictmatchtype", s.dictmatchtype);
  writeBool(u"wrap", s.wrap);
  writeBool(u"paraseperator", s.paraseperator);
  writeInt(u"line", s.line);
  writeBool(u"vertical", s.vertical);
  writeInt(u"excerptline", s.excerptline);
  writeBool(u"showlineno", s.showlineno);
  writeInt(u"excerptType", s.excerpttype);
  writeInt(u"fontsize", s.fontsize);
  writeInt(u"fontcolor", s.fontcolor);
  writeInt(u"treefontsize", s.treefontsize);
  writeInt(u"treefontcolor", s.treefontcolor);
  writeInt(u"codeconv", s.codeconv);
  writeInt(u"treewidth", s.treewidth);
  writeInt(u"textviewerh", s.textviewerh);
  writeBool(u"cbHideNoHit", s.hidenohit);
  writeBool(u"showtree", s.showtree);
  writeBool(u"lockrange", s.lockrange);
  writeInt(u"lastmarkercolor", s.lastmarkercolor);
  writeInt(u"custommarkercolor", s.custommarkercolor);
  writeInt(u"custommarkercolor1", s.custommarkercolor1);
  writeInt(u"custommarkercolor2", s.custommarkercolor2);
  writeInt(u"custommarkercolor3", s.custommarkercolor3);
  writeInt(u"defaultnotecolor", s.defaultnotecolor);
  writeInt(u"defaultnotebgcolor", s.defaultnotebgcolor);
  writeInt(u"defaultbookmarkcolor", s.defaultbookmarkcolor);
  writeInt(u"pageindex", s.pageindex);
  writeBool(u"usenote", s.usenote);
  writeBool(u"autofocus", s.autofocus);
  // An empty treefont leaves no key, so the next read gives defaults.treefont rather than an empty
  // name.
  if (!s.treefont.empty()) book.WriteString(kViewSection, u"treefont", s.treefont);
  book.WriteString(kViewSection, u"systemfont", s.systemfont);
}

std::optional<std::vector<std::u16string>> ReadFindHistory(const TMemIniFile& book, std::u16string_view panel,
                                                           std::u16string_view key) {
  // Checking the key first tells a missing history, nullopt, apart from one that is stored,
  // however few lines it holds.
  if (!book.ValueExists(panel, key)) return std::nullopt;
  TWideStringList lines;
  // The stored value is hex; once decoded, the list splits it into lines.
  lines.SetTextStr(codeconv::hextowide(book.ReadString(panel, key, u"")));
  std::vector<std::u16string> history;
  // Stops at kMaxFindHistory: a stored history of 20 lines reads as its first 15.
  for (int i = 0; i < lines.GetCount() && history.size() < kMaxFindHistory; ++i)
    history.push_back(lines.Get(i));
  return history;
}

void WriteFindHistory(TMemIniFile& book, std::u16string_view panel, std::u16string_view key,
                      std::span<const std::u16string> lines) {
  TWideStringList kept;
  // Lines past kMaxFindHistory are dropped before joining, so the file holds no more than a read
  // takes back.
  for (std::size_t i = 0; i < lines.size() && i < kMaxFindHistory; ++i) kept.Add(lines[i]);
  book.WriteString(panel, key, codeconv::widetohex(kept.GetTextStr()));
}

std::optional<std::int32_t> ReadMatchType(const TMemIniFile& book, std::u16string_view panel) {
  // Same missing-key rule as ReadFindHistory; a stored -3 reads as 0, a stored 300 as 255.
  if (!book.ValueExists(panel, kMatchTypeKey)) return std::nullopt;
  return std::clamp(book.ReadInteger(panel, kMatchTypeKey, 0), kListIndexes.lo, kListIndexes.hi);
}

void WriteMatchType(TMemIniFile& book, std::u16string_view panel, std::int32_t matchType) {
  book.WriteInteger(panel, kMatchTypeKey, matchType);
}

}  // namespace sorvane
