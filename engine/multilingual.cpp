/*
 * Keeps the interface languages in a file-local table. LoadLanguages fills it from the
 * "lang_*.ini" files found in one folder, opens them from another, and records which entry is
 * English. SelectLanguage sets the current index and id. Translate, LanguageSectionKeys and
 * GetLookupEntry read the current entry through currentLanguage. Translate tries the current file,
 * then the English one, and turns the stored UTF-8 into wide text with its escapes replaced.
 * Loading or freeing clears the table and the English index; only FreeLanguages resets the
 * selection.
 */
#include "engine/multilingual.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "engine/inifile.h"
#include "engine/profilefile.h"
#include "engine/textcodec.h"
#include "engine/widetext.h"

namespace sorvane {
namespace {

// One loaded file: the path it was opened from, its parsed profile and its [language] id, 0 when
// that key is absent.
struct TLanguage {
  std::filesystem::path file;
  TProfileFile profile;
  std::int32_t id;
};

std::vector<TLanguage> languages;
// The English file, read under every language: a key its translation lacks shows in English. -1 when no
// "lang_en.ini" is loaded.
int baseIndex = -1;
// Set only by SelectLanguage and FreeLanguages. A later, smaller LoadLanguages can leave this past
// the end of the table, which is why currentLanguage falls back to entry 0.
int currentIndex = 0;
std::int32_t currentId = 0;
std::u16string savedName;

bool validIndex(int i) {
  return i >= 0 && i < LanguageCount();
}

bool equalsAsciiNoCase(std::string_view a, std::string_view b) {
  // The four-iterator std::equal also requires equal lengths; only A-Z are folded, so other bytes
  // must match exactly.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

// Needs at least nine characters, so "LANG_De.INI" matches and so does the bare "lang_.ini".
bool isLanguageFileName(std::string_view name) {
  constexpr std::string_view prefix = "lang_", suffix = ".ini";
  return name.size() >= prefix.size() + suffix.size() &&
         equalsAsciiNoCase(name.substr(0, prefix.size()), prefix) &&
         equalsAsciiNoCase(name.substr(name.size() - suffix.size()), suffix);
}

// The matching names in the folder, sorted so that the language menu keeps one order from run to run.
std::vector<std::string> languageFileNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // An error opening or stepping the folder ends the scan, keeping the names found so far; a
  // missing folder gives no names.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeError;
    // The non-throwing is_regular_file yields false on error, so an entry whose type cannot be
    // read is left out.
    if (isLanguageFileName(name) && it->is_regular_file(typeError)) names.push_back(name);
  }
  // Plain byte order puts upper case first: "lang_De.ini" sorts before "lang_de.ini".
  std::sort(names.begin(), names.end());
  return names;
}

std::int32_t languageId(const TProfileFile& profile) {
  std::int32_t id = 0;
  if (const auto text = profile.ReadString(u"language", u"id")) TryStrToInt(utf8ToUtf16(*text), id);
  return id;
}

// The language the user selected; the first one should the index have gone stale.
const TLanguage& currentLanguage() {
  // Callers must check that the table is not empty, since entry 0 is used without a check.
  return languages[std::size_t(validIndex(currentIndex) ? currentIndex : 0)];
}

}  // namespace

void LoadLanguages(std::u16string_view saved, const std::filesystem::path& scanFolder,
                   const std::filesystem::path& programFolder) {
  languages.clear();
  baseIndex = -1;
  savedName = saved;
  for (const std::string& name : languageFileNames(scanFolder)) {
    // Only loaded files count toward the limit; files skipped below take no slot.
    if (LanguageCount() == kMaxLanguages) break;
    const std::filesystem::path file = programFolder / name;
    std::optional<TProfileFile> profile = TProfileFile::FromFile(file);
    if (!profile) continue;
    const std::optional<std::string> displayName = profile->ReadString(u"language", u"name");
    if (!displayName || displayName->empty()) continue;
    const std::int32_t id = languageId(*profile);
    // The index the push below will give. If two names match in different case, the later one in
    // sort order becomes English.
    if (equalsAsciiNoCase(name, "lang_en.ini")) baseIndex = LanguageCount();
    languages.push_back({file, std::move(*profile), id});
  }
}

void FreeLanguages() {
  languages.clear();
  baseIndex = -1;
  currentIndex = 0;
  currentId = 0;
}

int LanguageCount() {
  return int(languages.size());
}

std::string LanguageName(int i) {
  if (!validIndex(i)) return {};
  return languages[std::size_t(i)].profile.ReadString(u"language", u"name").value_or(std::string());
}

std::filesystem::path LanguageFileName(int i) {
  if (i == -1) i = currentIndex;
  return validIndex(i) ? languages[std::size_t(i)].file : std::filesystem::path();
}

const std::u16string& SavedLanguageName() {
  return savedName;
}

void SelectLanguage(int i) {
  if (!validIndex(i)) return;
  currentIndex = i;
  currentId = languages[std::size_t(i)].id;
}

int CurrentLanguageIndex() {
  return currentIndex;
}

int CurrentLanguageId() {
  return currentId;
}

int IndexOfLanguageId(std::int32_t id) {
  for (int i = 0; i < LanguageCount(); ++i) {
    if (languages[std::size_t(i)].id == id) return i;
  }
  // A match at entry 0 and no match give the same result.
  return 0;
}

namespace {

// A value of the file as the program shows it; def when there is none.
std::u16string decoded(const std::optional<std::string>& value, std::u16string_view def) {
  std::u16string text = value ? utf8ToUtf16(*value) : std::u16string(def);
  // The two characters backslash and n become a CR, not an LF.
  text = widereplaceall(u"\\n", u"\r", text);
  return widereplaceall(u"\\t", u"\t", text);
}

}  // namespace

std::u16string Translate(std::u16string_view section, std::u16string_view key, std::u16string_view def) {
  // With nothing loaded the key comes back, not def.
  if (languages.empty()) return std::u16string(key);
  // The selected file answers, also when another file carries the same id; English where it is silent.
  std::optional<std::string> value = currentLanguage().profile.ReadString(section, key);
  if (!value && validIndex(baseIndex))
    value = languages[std::size_t(baseIndex)].profile.ReadString(section, key);
  return decoded(value, def);
}

std::u16string TranslateStr(std::u16string_view key) {
  return Translate(u"strings", key, u"");
}

TWideStringList LanguageSectionKeys(std::u16string_view section) {
  TWideStringList keys;
  if (languages.empty()) return keys;
  for (const std::u16string& key : currentLanguage().profile.ReadSectionKeys(section)) keys.Add(key);
  return keys;
}

bool GetLookupEntry(int i, std::u16string& name, std::u16string& url) {
  name.clear();
  url.clear();
  if (languages.empty()) return false;
  const std::u16string index = IntToStr(i);
  // Each language names its own look-ups: none comes from the English file.
  const TProfileFile& profile = currentLanguage().profile;
  // Index 3 reads the keys "name3" and "url3".
  name = decoded(profile.ReadString(u"lookup", u"name" + index), u"");
  url = decoded(profile.ReadString(u"lookup", u"url" + index), u"");
  return !name.empty() && !url.empty();
}

}  // namespace sorvane
