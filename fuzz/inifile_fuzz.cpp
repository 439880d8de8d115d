// A settings file in any encoding the reader reads: every section and line looked up again, the contents
// written back and read a second time unchanged, then writes, deletions and erasures of names and values
// taken from the input, each read back at once and again after a save.

#include <memory>
#include <optional>

#include "engine/inifile.h"
#include "engine/widestrings.h"
#include "fuzz/harness.h"
#include "tests/support/tempfolder.h"

namespace sorvane::fuzz {
namespace {

// Bounds on the work per input: each look-up scans a section's lines.
constexpr int kSectionsLookedUp = 32;
constexpr int kLinesLookedUp = 32;
constexpr std::size_t kWrites = 6;

std::u16string_view trimmedBlanks(std::u16string_view s) {
  while (!s.empty() && s.front() <= 0x20) s.remove_prefix(1);
  while (!s.empty() && s.back() <= 0x20) s.remove_suffix(1);
  return s;
}

// What a name or value becomes as part of one line of the file.
std::u16string asStored(std::u16string_view s) {
  std::u16string stored(trimmedBlanks(s));
  for (char16_t& c : stored)
    if (c == u'\r' || c == u'\n') c = u' ';
  return stored;
}

// The value of the first line of the section whose key compares equal to `key`.
std::optional<std::u16string> firstValue(const TMemIniFile& ini, std::u16string_view section,
                                         std::u16string_view key) {
  const TWideStringList lines = ini.ReadSectionValues(section);
  for (int i = 0; i < lines.GetCount(); ++i) {
    const std::u16string_view line = lines.Get(i);
    const std::size_t eq = line.find(u'=');
    if (eq != line.npos && WideCompareText(line.substr(0, eq), key) == 0)
      return std::u16string(line.substr(eq + 1));
  }
  return std::nullopt;
}

void checkLookups(const TMemIniFile& ini) {
  const TWideStringList sections = ini.ReadSections();
  for (int s = 0; s < sections.GetCount() && s < kSectionsLookedUp; ++s) {
    const std::u16string_view name = sections.Get(s);
    // A header whose escapes put a line break at either end of the name makes a section no look-up, which
    // drops the blanks around a name, can reach; the reader never writes one.
    if (trimmedBlanks(name) != name) continue;
    check(ini.SectionExists(name), "every section read can be found");
    const TWideStringList keys = ini.ReadSection(name);
    for (int k = 0; k < keys.GetCount() && k < kLinesLookedUp; ++k) {
      const std::u16string_view key = keys.Get(k);
      check(ini.ValueExists(name, key), "every key read can be found");
      check(ini.ReadString(name, key, u"\uFFFF") == firstValue(ini, name, key),
            "a key reads as the value of its first line");
    }
  }
}

// A settings file written by this reader reads back as it was written.
std::unique_ptr<TMemIniFile> savedAndReadAgain(TMemIniFile& ini) {
  ini.UpdateFile();
  auto again = std::make_unique<TMemIniFile>(ini.FileName());
  check(again->GetText() == ini.GetText(), "a file written and read again holds what was written");
  return again;
}

// A key the reader writes is a name of its own: one holding "=" would split its line elsewhere, and one
// beginning with ";" or "[" would turn its line into a comment or a header when the file is read again.
bool writableKey(std::u16string_view key) {
  const std::u16string stored = asStored(key);
  return stored.find(u'=') == stored.npos && !stored.starts_with(u';') && !stored.starts_with(u'[');
}

struct Write {
  std::u16string section, key, value;
};

// Triples of section, key and value from the input's text cut at U+0000, and a hostile triple of line
// breaks and header characters; sections and keys already in the file are reused by number.
std::vector<Write> writesOf(Bytes input, const TMemIniFile& ini) {
  std::vector<std::u16string> pieces(1);
  for (char16_t c : utf16Text(input)) {
    if (c == 0 && pieces.size() < 3 * kWrites)
      pieces.emplace_back();
    else
      pieces.back() += c;
  }
  std::vector<Write> writes = {{u" book]\r\n[x%41 ", u" key\r\n", u" va\rl\nue "}};
  const TWideStringList sections = ini.ReadSections();
  for (std::size_t i = 0; i + 2 < pieces.size(); i += 3) {
    Write w{pieces[i], pieces[i + 1], pieces[i + 2]};
    if (sections.GetCount() > 0 && w.section.size() == 1) {
      w.section = sections.Get(int(w.section[0] % sections.GetCount()));
      const TWideStringList keys = ini.ReadSection(w.section);
      if (keys.GetCount() > 0 && w.key.size() == 1) w.key = keys.Get(int(w.key[0] % keys.GetCount()));
    }
    writes.push_back(std::move(w));
  }
  return writes;
}

void applyWrites(TMemIniFile& ini, const std::vector<Write>& writes) {
  for (const Write& w : writes) {
    if (!writableKey(w.key)) continue;
    ini.WriteString(w.section, w.key, w.value);
    check(ini.ReadString(w.section, w.key, u"\uFFFF") == asStored(w.value), "a written value reads back");
    ini.WriteInteger(w.section, u"count", std::int32_t(w.value.size()) - 2);
    check(ini.ReadInteger(w.section, u"count", INT32_MIN) == std::int32_t(w.value.size()) - 2,
          "a written number reads back");
  }
  const std::unique_ptr<TMemIniFile> again = savedAndReadAgain(ini);
  for (const Write& w : writes) {
    if (!writableKey(w.key)) continue;
    check(again->ReadString(w.section, w.key, u"\uFFFF") == ini.ReadString(w.section, w.key, u"\uFFFF"),
          "a written value reads back after a save");
  }
}

void applyRemovals(TMemIniFile& ini, const std::vector<Write>& writes) {
  for (const Write& w : writes) {
    ini.DeleteKey(w.section, w.key);
    check(ini.ReadString(w.section, w.key, u"\uFFFF") ==
              firstValue(ini, w.section, asStored(w.key)).value_or(u"\uFFFF"),
          "after a deletion the next line of the key answers");
  }
  if (!writes.empty()) {
    ini.EraseSection(writes.back().section);
    check(!ini.SectionExists(writes.back().section), "an erased section is gone");
  }
  savedAndReadAgain(ini);
}

}  // namespace

SORVANE_FUZZ_TARGET(inifile) {
  const std::filesystem::path path = scratchFolder() / "settings.ini";
  test::writeBytes(path, {input.begin(), input.end()});
  TMemIniFile ini(path);
  checkLookups(ini);
  checkLookups(*savedAndReadAgain(ini));
  const std::vector<Write> writes = writesOf(input, ini);
  applyWrites(ini, writes);
  applyRemovals(ini, writes);
}

SORVANE_FUZZ_SEEDS(inifile) {
  const std::u16string book =
      u"\uFEFF; the settings of one book\r\n[book]\r\nfont = 宋體 \r\nsize=12\r\nSIZE=14\r\n\r\n"
      u"[notes]\r\n120=00000003000000FF|a\\tb\r\n7=\r\n8\r\n[%5Dtest%25book%0A]\r\nx=\"quoted\"\r\n"
      u"[Book]\r\nlast=1\r\n";
  const std::string utf8 = "[program]\nwindow=0,0,800,600\rlanguage=lang_zh.ini\n[書]\n經=1\n";
  const std::string cp950 = "[\xAE\xD1]\r\n\xB8\x67=1\r\n";  // 書, 經 in code page 950
  std::vector<std::uint8_t> bigEndian = {0xFE, 0xFF};
  for (char16_t c : std::u16string_view(u"[a]\r\nb=c\r\n")) {
    bigEndian.push_back(std::uint8_t(c >> 8));
    bigEndian.push_back(std::uint8_t(c));
  }
  return {{"book-utf16", utf16Bytes(book)},
          {"program-utf8", {utf8.begin(), utf8.end()}},
          {"cp950", {cp950.begin(), cp950.end()}},
          {"utf16be", bigEndian}};
}

}  // namespace sorvane::fuzz
