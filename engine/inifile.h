#pragma once
// The reader's settings files (the program settings, each book's settings and notes, the note exchange files)
// held in memory: sections of "name=value" lines, read once and written back as a whole on request.
//
// Section and key names compare as the string lists compare them (case-insensitively), without the blanks at
// either end; sections and lines keep their file order. Values are taken as they stand: no quotes are
// removed.
//
// File form: a line "[name]" opens a section; the lines up to the next one belong to it (a name seen again
// continues its earlier section). Every line is trimmed of blanks and control characters, and a "name=value"
// line of the blanks around its first "=". Empty lines, lines beginning with ";" and lines before the first
// section are not kept. A line ends at CR LF, LF or CR. A section name may hold any character: "%", "]", CR
// and LF stand in its header as "%25", "%5D", "%0D" and "%0A", so a name taken from a book cannot end its
// header early or add lines. A file is read as any text file of the reader (decodeTextFile) and written as
// UTF-16 little-endian with a byte-order mark, replacing the old file in one step.
//
// A file that was not read as what it was written in (neither UTF-16 with a byte-order mark nor valid UTF-8,
// see isUnicodeTextFile) is kept byte for byte as "<file name>.orig" before the first save rewrites it, so
// notes in another encoding are never lost to the rewrite. An existing ".orig" is never replaced.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fileio.h"
#include "engine/widestrings.h"
#include "engine/widetext.h"

namespace sorvane {

class TMemIniFile {
 public:
  // Reads the file when it exists; a missing file gives an empty object that UpdateFile will create.
  // Throws EEngineError when the file exists but cannot be read (a FIFO or a device included), so that a
  // later save cannot wipe it. A symbolic link at fileName is treated as links says, when read (a link that
  // the policy does not follow is not read: the object starts empty) and by UpdateFile.
  explicit TMemIniFile(std::filesystem::path fileName, TLinkPolicy links = TLinkPolicy::FollowLinks);
  TMemIniFile(const TMemIniFile&) = delete;
  TMemIniFile& operator=(const TMemIniFile&) = delete;

  const std::filesystem::path& FileName() const { return fileName_; }
  // True iff the file was read as code page 950 for want of a byte-order mark or valid UTF-8, and has not
  // been saved since.
  bool legacyEncoding() const { return !legacyBytes_.empty(); }

  // The value of the first line of the section with that key; def when there is none.
  std::u16string ReadString(std::u16string_view section, std::u16string_view ident,
                            std::u16string_view def) const;
  // Replaces the first line with that key in place, or appends one to the section; a new section goes at
  // the end. A line break in the key or the value is stored as a blank: a value is one line of the file.
  void WriteString(std::u16string_view section, std::u16string_view ident, std::u16string_view value);
  // def when the key is missing or its value is no integer (see TryStrToInt).
  std::int32_t ReadInteger(std::u16string_view section, std::u16string_view ident, std::int32_t def) const;
  // Written in decimal.
  void WriteInteger(std::u16string_view section, std::u16string_view ident, std::int32_t value);
  // True iff the value is an integer other than 0; def when the key is missing or no integer.
  bool ReadBool(std::u16string_view section, std::u16string_view ident, bool def) const;
  // Written as 1 or 0.
  void WriteBool(std::u16string_view section, std::u16string_view ident, bool value);

  bool SectionExists(std::u16string_view section) const;
  bool ValueExists(std::u16string_view section, std::u16string_view ident) const;

  // The section names in file order.
  TWideStringList ReadSections() const;
  // The key of every "name=value" line of the section, in file order, duplicates included.
  TWideStringList ReadSection(std::u16string_view section) const;
  // The lines of the section as they stand, in file order.
  TWideStringList ReadSectionValues(std::u16string_view section) const;

  // Removes the section with all its lines.
  void EraseSection(std::u16string_view section);
  // Removes the first line of the section with that key.
  void DeleteKey(std::u16string_view section, std::u16string_view ident);
  void Clear();

  // The whole contents in file form.
  std::u16string GetText() const;
  // Replaces the contents with what a file of this text holds (a text read and checked by the caller).
  void SetText(std::u16string_view text);
  // Writes the contents to FileName, replacing the old file only once the new one is complete. A file read in
  // a legacy encoding is first kept as "<file name>.orig" when nothing has that name yet. Returns the path of
  // the copy this save made, else an empty path. Throws EEngineError when the copy or the file cannot be
  // written; the old file is then left as it was.
  std::filesystem::path UpdateFile();

 private:
  struct NameLess {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const { return WideCompareText(a, b) < 0; }
  };

  struct Section {
    std::u16string name;
    std::vector<std::u16string> lines;
    // The first line of each key.
    std::map<std::u16string, std::size_t, NameLess> firstLine;

    // The index of the first line with that key, or -1.
    std::ptrdiff_t indexOf(std::u16string_view ident) const;
    void append(std::u16string line);
    void reindex();
  };

  void parse(std::u16string_view text);
  Section* findSection(std::u16string_view name) const;
  Section& sectionForWriting(std::u16string_view name);

  std::filesystem::path keepLegacyFile() const;

  std::filesystem::path fileName_;
  TLinkPolicy links_;
  // The bytes read, while the file stands in a legacy encoding (such a file is never empty: no bytes are
  // valid UTF-8).
  std::vector<std::uint8_t> legacyBytes_;
  std::vector<std::unique_ptr<Section>> sections_;
  std::map<std::u16string, Section*, NameLess> sectionByName_;
};

}  // namespace sorvane
