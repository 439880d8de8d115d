/*
 * Parses a profile-dialect ini file held in memory into sections in file order, each holding its
 * entries in file order. The constructor splits the bytes into lines and passes each to addLine,
 * which either opens a new section or appends a key and value to the latest one. Every look-up
 * goes through findSection, which returns the first section whose name matches under
 * WideCompareText, so a repeated section name stays hidden.
 */
#include "engine/profilefile.h"

#include "engine/errors.h"
#include "engine/fileio.h"
#include "engine/textcodec.h"
#include "engine/widestrings.h"

namespace sorvane {
namespace {

std::string_view trimmedBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view withoutQuotes(std::string_view s) {
  // Quotes come off only when both ends hold the same quote character, so a lone `"` or a value
  // like `'a"` is kept as it is.
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

std::string_view withoutUtf8Bom(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
}

}  // namespace

TProfileFile::TProfileFile(Bytes contents) {
  std::string_view text =
      withoutUtf8Bom(std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()));
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    addLine(text.substr(0, end));
    if (end == text.npos) break;
    // A CR LF pair is consumed as one line end, so "a\r\nb" gives the lines "a" and "b" with no
    // empty line between them.
    const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crLf ? 2 : 1));
  }
}

std::optional<TProfileFile> TProfileFile::FromFile(const std::filesystem::path& path) {
  try {
    return TProfileFile(readWholeFile(path));
  } catch (const EEngineError&) {
    return std::nullopt;
  }
}

void TProfileFile::addLine(std::string_view raw) {
  const std::string_view line = trimmedBlanks(raw);
  if (line.starts_with('[')) {
    const std::size_t close = line.find(']');
    // A "[" line without "]" opens no section, and the entries after it go to the previous
    // section. Any text after the first "]" is ignored.
    if (close != line.npos) sections_.push_back({utf8ToUtf16(trimmedBlanks(line.substr(1, close - 1))), {}});
    return;
  }
  const std::size_t eq = line.find('=');
  // A line starting with ";" is skipped even when it holds "=", and so is any entry before the
  // first section.
  if (sections_.empty() || line.starts_with(';') || eq == line.npos) return;
  sections_.back().entries.push_back({utf8ToUtf16(trimmedBlanks(line.substr(0, eq))),
                                      std::string(withoutQuotes(trimmedBlanks(line.substr(eq + 1))))});
}

const TProfileFile::Section* TProfileFile::findSection(std::u16string_view name) const {
  for (const Section& s : sections_) {
    if (WideCompareText(s.name, name) == 0) return &s;
  }
  return nullptr;
}

std::optional<std::string> TProfileFile::ReadString(std::u16string_view section,
                                                    std::u16string_view key) const {
  if (const Section* s = findSection(section)) {
    for (const Entry& e : s->entries) {
      // When a key repeats within the section, its first value answers.
      if (WideCompareText(e.key, key) == 0) return e.value;
    }
  }
  return std::nullopt;
}

std::vector<std::u16string> TProfileFile::ReadSections() const {
  std::vector<std::u16string> names;
  for (const Section& s : sections_) {
    // findSection returns the first section of a name, so only that section passes this test. Each
    // name is listed once, in the order it first appears.
    if (findSection(s.name) == &s) names.push_back(s.name);
  }
  return names;
}

std::vector<std::u16string> TProfileFile::ReadSectionKeys(std::u16string_view section) const {
  std::vector<std::u16string> keys;
  if (const Section* s = findSection(section)) {
    for (const Entry& e : s->entries) keys.push_back(e.key);
  }
  return keys;
}

}  // namespace sorvane
