#include "engine/inifile.h"

#include <sys/stat.h>

#include <system_error>
#include <utility>

#include "engine/fileio.h"
#include "engine/textcodec.h"
#include "engine/widetext.h"

namespace sorvane {
namespace {

constexpr char16_t kCR = 0x0D, kLF = 0x0A;

// A name or value as a line of the file keeps it: line breaks become blanks, and the blanks at either end,
// which the next reading would drop, are dropped now, so that a read in this run sees what the next run will.
std::u16string asOneLine(std::u16string_view s) {
  std::u16string line(widetrimblanks(s));
  for (char16_t& c : line) {
    if (c == kCR || c == kLF) c = u' ';
  }
  return line;
}

// Section names may come from a book (its identifier). Escaping "]" and line breaks keeps such a name from
// closing its header early or starting lines of its own; "%" is escaped too, so no two names meet.
std::u16string escapeSectionName(std::u16string_view name) {
  std::u16string out;
  for (char16_t c : name) {
    switch (c) {
      case u'%':
        out += u"%25";
        break;
      case u']':
        out += u"%5D";
        break;
      case kCR:
        out += u"%0D";
        break;
      case kLF:
        out += u"%0A";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// The character an escape at name[i] stands for, or 0 when no escape starts there.
char16_t escapedCharAt(std::u16string_view name, std::size_t i) {
  if (name[i] != u'%' || name.size() - i < 3) return 0;
  const int hi = hexDigitValue(name[i + 1]), lo = hexDigitValue(name[i + 2]);
  if (hi < 0 || lo < 0) return 0;
  const char16_t c = char16_t(hi * 16 + lo);
  return c == u'%' || c == u']' || c == kCR || c == kLF ? c : 0;
}

std::u16string unescapeSectionName(std::u16string_view name) {
  std::u16string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (const char16_t c = escapedCharAt(name, i)) {
      out.push_back(c);
      i += 2;
    } else {
      out.push_back(name[i]);
    }
  }
  return out;
}

// "name=value" with the blanks around "=" dropped; a line without "=" as it stands.
std::u16string normalizedLine(std::u16string_view line) {
  const std::size_t eq = line.find(u'=');
  if (eq == line.npos) return std::u16string(line);
  std::u16string out(widetrimblanks(line.substr(0, eq)));
  out += u'=';
  out += widetrimblanks(line.substr(eq + 1));
  return out;
}

std::u16string_view keyOf(std::u16string_view line) {
  const std::size_t eq = line.find(u'=');
  return eq == line.npos ? std::u16string_view() : line.substr(0, eq);
}

bool hasKey(std::u16string_view line) {
  return line.find(u'=') != line.npos;
}

}  // namespace

std::ptrdiff_t TMemIniFile::Section::indexOf(std::u16string_view ident) const {
  const auto it = firstLine.find(ident);
  return it == firstLine.end() ? -1 : std::ptrdiff_t(it->second);
}

void TMemIniFile::Section::append(std::u16string line) {
  if (hasKey(line)) firstLine.emplace(keyOf(line), lines.size());
  lines.push_back(std::move(line));
}

void TMemIniFile::Section::reindex() {
  firstLine.clear();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (hasKey(lines[i])) firstLine.emplace(keyOf(lines[i]), i);
  }
}

TMemIniFile::TMemIniFile(std::filesystem::path fileName, TLinkPolicy links)
    : fileName_(std::move(fileName)), links_(links) {
  std::error_code ec;
  if (!std::filesystem::exists(fileName_, ec)) return;
  // Not this file's to read: the first save puts a file of its own in the link's place.
  if (linkNotFollowed(fileName_, links_)) return;
  std::vector<std::uint8_t> bytes = readWholeFile(fileName_);
  parse(decodeTextFile(bytes));
  if (!isUnicodeTextFile(bytes)) legacyBytes_ = std::move(bytes);
}

void TMemIniFile::parse(std::u16string_view text) {
  Section* current = nullptr;
  forEachCrLfLine(text, [&](std::u16string_view raw) {
    const std::u16string_view line = widetrimblanks(raw);
    if (line.empty() || line.front() == u';') return;
    if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
      // A header seen again continues its section, so that every line of it can be found.
      current = &sectionForWriting(unescapeSectionName(widetrimblanks(line.substr(1, line.size() - 2))));
    } else if (current) {
      current->append(normalizedLine(line));
    }
  });
}

TMemIniFile::Section* TMemIniFile::findSection(std::u16string_view name) const {
  const auto it = sectionByName_.find(name);
  return it == sectionByName_.end() ? nullptr : it->second;
}

TMemIniFile::Section& TMemIniFile::sectionForWriting(std::u16string_view name) {
  if (Section* found = findSection(name)) return *found;
  sections_.push_back(std::make_unique<Section>());
  Section& added = *sections_.back();
  added.name = name;
  sectionByName_.emplace(added.name, &added);
  return added;
}

std::u16string TMemIniFile::ReadString(std::u16string_view section, std::u16string_view ident,
                                       std::u16string_view def) const {
  const Section* s = findSection(widetrimblanks(section));
  const std::ptrdiff_t i = s ? s->indexOf(asOneLine(ident)) : -1;
  if (i < 0) return std::u16string(def);
  const std::u16string& line = s->lines[std::size_t(i)];
  return line.substr(line.find(u'=') + 1);
}

void TMemIniFile::WriteString(std::u16string_view section, std::u16string_view ident,
                              std::u16string_view value) {
  Section& s = sectionForWriting(widetrimblanks(section));
  std::u16string line = asOneLine(ident);
  line += u'=';
  line += asOneLine(value);
  const std::ptrdiff_t i = s.indexOf(keyOf(line));
  if (i < 0) {
    s.append(std::move(line));
  } else {
    s.lines[std::size_t(i)] = std::move(line);
  }
}

std::int32_t TMemIniFile::ReadInteger(std::u16string_view section, std::u16string_view ident,
                                      std::int32_t def) const {
  std::int32_t value = def;
  return TryStrToInt(ReadString(section, ident, u""), value) ? value : def;
}

void TMemIniFile::WriteInteger(std::u16string_view section, std::u16string_view ident, std::int32_t value) {
  WriteString(section, ident, IntToStr(value));
}

bool TMemIniFile::ReadBool(std::u16string_view section, std::u16string_view ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(std::u16string_view section, std::u16string_view ident, bool value) {
  WriteString(section, ident, value ? u"1" : u"0");
}

bool TMemIniFile::SectionExists(std::u16string_view section) const {
  return findSection(widetrimblanks(section)) != nullptr;
}

bool TMemIniFile::ValueExists(std::u16string_view section, std::u16string_view ident) const {
  const Section* s = findSection(widetrimblanks(section));
  return s && s->indexOf(asOneLine(ident)) >= 0;
}

TWideStringList TMemIniFile::ReadSections() const {
  TWideStringList names;
  for (const auto& s : sections_) names.Add(s->name);
  return names;
}

TWideStringList TMemIniFile::ReadSection(std::u16string_view section) const {
  TWideStringList keys;
  if (const Section* s = findSection(widetrimblanks(section))) {
    for (const std::u16string& line : s->lines) {
      if (hasKey(line)) keys.Add(keyOf(line));
    }
  }
  return keys;
}

TWideStringList TMemIniFile::ReadSectionValues(std::u16string_view section) const {
  TWideStringList lines;
  if (const Section* s = findSection(widetrimblanks(section))) {
    for (const std::u16string& line : s->lines) lines.Add(line);
  }
  return lines;
}

void TMemIniFile::EraseSection(std::u16string_view section) {
  const Section* s = findSection(widetrimblanks(section));
  if (!s) return;
  sectionByName_.erase(s->name);
  std::erase_if(sections_, [s](const std::unique_ptr<Section>& p) { return p.get() == s; });
}

void TMemIniFile::DeleteKey(std::u16string_view section, std::u16string_view ident) {
  Section* s = findSection(widetrimblanks(section));
  const std::ptrdiff_t i = s ? s->indexOf(asOneLine(ident)) : -1;
  if (i < 0) return;
  s->lines.erase(s->lines.begin() + i);
  s->reindex();
}

void TMemIniFile::Clear() {
  sectionByName_.clear();
  sections_.clear();
}

void TMemIniFile::SetText(std::u16string_view text) {
  Clear();
  parse(text);
}

std::u16string TMemIniFile::GetText() const {
  std::u16string text;
  for (const auto& s : sections_) {
    text += u'[';
    text += escapeSectionName(s->name);
    text += u"]\r\n";
    for (const std::u16string& line : s->lines) {
      text += line;
      text += u"\r\n";
    }
    text += u"\r\n";
  }
  return text;
}

std::filesystem::path TMemIniFile::UpdateFile() {
  const std::filesystem::path kept = legacyEncoding() ? keepLegacyFile() : std::filesystem::path();
  writeFileAtomic(fileName_, encodeTextFile(GetText()), links_);
  legacyBytes_ = {};
  return kept;
}

std::filesystem::path TMemIniFile::keepLegacyFile() const {
  std::filesystem::path copy = fileName_;
  copy += ".orig";
  // A copy kept by an earlier save holds the file as it first was; a link of that name is left alone too.
  struct stat info {};
  if (::lstat(copy.c_str(), &info) == 0) return {};
  writeFileAtomic(copy, legacyBytes_, TLinkPolicy::StayInFolder);
  return copy;
}

}  // namespace sorvane
