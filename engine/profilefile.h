#pragma once
// Language files are read in the profile dialect of ini files, the one their translators write for:
//
//   [section]        names compare without regard to case, blanks inside the brackets dropped
//   key = "value"    blanks around key and value dropped, then one pair of enclosing quotes (" or ')
//   ; comment        lines without "=" and lines before the first section are not entries
//
// The first section of a name and the first key in it answer; a later section of the same name is never
// seen. Values are kept as the file's bytes (UTF-8 by convention); names are compared as UTF-8 text. A UTF-8
// byte-order mark at the start is skipped; lines end at CR LF, LF or CR.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bytes.h"

namespace sorvane {

class TProfileFile {
 public:
  explicit TProfileFile(Bytes contents);

  // The file's contents, or nullopt when it cannot be read (missing, a folder, no permission).
  static std::optional<TProfileFile> FromFile(const std::filesystem::path& path);

  // The value's bytes, or nullopt when the section or the key is missing.
  std::optional<std::string> ReadString(std::u16string_view section, std::u16string_view key) const;
  // The section names in file order, each once.
  std::vector<std::u16string> ReadSections() const;
  // The keys of the section in file order, decoded from UTF-8; empty when the section is missing.
  std::vector<std::u16string> ReadSectionKeys(std::u16string_view section) const;

 private:
  struct Entry {
    std::u16string key;
    std::string value;
  };
  struct Section {
    std::u16string name;
    std::vector<Entry> entries;
  };

  const Section* findSection(std::u16string_view name) const;
  void addLine(std::string_view line);

  std::vector<Section> sections_;
};

}  // namespace sorvane
