#pragma once
// The languages of the user interface. Each language is a file "lang_*.ini" in the program folder (read as a
// TProfileFile) with the sections:
//   [language]     "name" (its display name; a file without one is no language file) and "id" (a number)
//   [strings]      message texts by key (TranslateStr)
//   [<form name>]  captions and hints by component name (TranslateForm)
//   [lookup]       "name0".."name9" and "url0".."url9": the outside look-ups of a book window
// Values are UTF-8; in them "\n" stands for a line break (CR) and "\t" for a TAB.
//
// The program holds no texts of its own: English ("lang_en.ini") lies under every language, so a key a
// translation lacks shows in English; with no language loaded, a look-up gives back its key.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/widestrings.h"

namespace sorvane {

// At most this many language files are loaded; further ones are ignored.
inline constexpr int kMaxLanguages = 256;

// Loads the files whose names match "lang_*.ini" (case aside) in scanFolder, each opened under the same name
// in programFolder, in name order; a file missing there or without a [language] name is left out. The
// languages loaded before are dropped; the current index and id stay as they are. savedName is kept for
// SavedLanguageName.
void LoadLanguages(std::u16string_view savedName, const std::filesystem::path& scanFolder,
                   const std::filesystem::path& programFolder);
// Drops every loaded language; the current index and id become 0.
void FreeLanguages();

int LanguageCount();
// The [language] name of language i as the file's UTF-8 bytes; empty outside 0..count-1.
std::string LanguageName(int i);
// The file of language i, or of the current language for -1; empty outside the loaded languages.
std::filesystem::path LanguageFileName(int i);
// The name given to the last LoadLanguages.
const std::u16string& SavedLanguageName();

// Makes language i current, with the [language] id of its file (0 when absent). An i outside
// 0..count-1 is ignored.
void SelectLanguage(int i);
int CurrentLanguageIndex();
int CurrentLanguageId();
// The first language with that id; 0 when none has it.
int IndexOfLanguageId(std::int32_t id);

// The value of [section] key in the current language, else in English ("lang_en.ini" when loaded), decoded,
// with "\n" and "\t" replaced; def when neither has the key. With no language loaded, the key itself.
std::u16string Translate(std::u16string_view section, std::u16string_view key, std::u16string_view def);
// Translate("strings", key, "").
std::u16string TranslateStr(std::u16string_view key);
// The keys of the current language's section, in file order; empty with no language loaded.
TWideStringList LanguageSectionKeys(std::u16string_view section);
// The outside look-up i of [lookup] ("name" and "url" followed by i in decimal). True iff both are set;
// with no language loaded, false with both empty.
bool GetLookupEntry(int i, std::u16string& name, std::u16string& url);

}  // namespace sorvane
