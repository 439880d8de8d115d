// A language file: read in the profile dialect, every section and key looked up again, then loaded as the
// reader's one language and every text of it translated.

#include <set>

#include "engine/multilingual.h"
#include "engine/profilefile.h"
#include "engine/textcodec.h"
#include "engine/widestrings.h"
#include "fuzz/harness.h"
#include "tests/support/tempfolder.h"

namespace sorvane::fuzz {
namespace {

// Bounds on the work per input: each look-up scans the sections and a section's entries.
constexpr std::size_t kSectionsLookedUp = 32;
constexpr std::size_t kKeysLookedUp = 32;

// A section's name as the profile gives it, with at most kKeysLookedUp of its keys; translateAll
// later asks the loaded language for each of these keys.
struct Section {
  std::u16string name;
  std::vector<std::u16string> keys;
};

std::vector<Section> readProfile(const TProfileFile& profile) {
  std::vector<Section> sections;
  const std::vector<std::u16string> names = profile.ReadSections();
  for (std::size_t s = 0; s < names.size(); ++s) {
    // Every name is compared, with WideCompareText, against the earlier names that fall within the
    // first kSectionsLookedUp, so the work stays bounded however many sections the input has.
    for (std::size_t t = 0; t < s && t < kSectionsLookedUp; ++t)
      check(WideCompareText(names[s], names[t]) != 0, "each section is named once");
    // Sections past the bound still take part in the duplicate check above, but their keys are not
    // read and they are not returned.
    if (s >= kSectionsLookedUp) continue;
    std::vector<std::u16string> keys = profile.ReadSectionKeys(names[s]);
    // Keys past the bound are dropped, so the count check in translateAll can only ask for at
    // least this many.
    if (keys.size() > kKeysLookedUp) keys.resize(kKeysLookedUp);
    for (const std::u16string& key : keys)
      check(profile.ReadString(names[s], key).has_value(), "every key read can be found");
    sections.push_back({names[s], std::move(keys)});
  }
  check(!profile.ReadString(u"\uFFFF", u"name").has_value(), "a missing section has no keys");
  return sections;
}

// A translated text holds a line break and a TAB where the file wrote "\n" and "\t", and neither escape.
void checkTranslated(std::u16string_view text) {
  check(text.find(u"\\n") == text.npos && text.find(u"\\t") == text.npos, "a translation holds no escapes");
}

void translateAll(const TProfileFile& profile, const std::vector<Section>& sections) {
  const std::optional<std::string> name = profile.ReadString(u"language", u"name");
  // A present but empty name counts as no name, so the language count checked next must be zero.
  const bool isLanguage = name && !name->empty();
  check(LanguageCount() == (isLanguage ? 1 : 0), "a file with a [language] name is a language");
  if (!isLanguage) {
    // With no language loaded, Translate answers with its key rather than the given default.
    check(Translate(u"strings", u"key", u"def") == u"key", "with no language a text is its key");
    return;
  }
  SelectLanguage(0);
  check(LanguageName(0) == *name && CurrentLanguageIndex() == 0, "the one language is selected");
  for (const Section& section : sections) {
    // The check uses at least, not equal, because the keys kept for each section were cut to
    // kKeysLookedUp.
    check(LanguageSectionKeys(section.name).GetCount() >= int(section.keys.size()),
          "the current language lists the keys of each section");
    for (const std::u16string& key : section.keys) checkTranslated(Translate(section.name, key, u""));
  }
  check(Translate(u"\uFFFF", u"key", u"def") == u"def", "a missing text is the default");
  // Look-up entries 0 to 9 are probed; in the english seed, entry 1 has a name but no url, so it
  // must come back unset.
  for (int i = 0; i < 10; ++i) {
    std::u16string lookupName, url;
    const bool set = GetLookupEntry(i, lookupName, url);
    check(set == (!lookupName.empty() && !url.empty()), "a look-up is set when it has a name and a url");
  }
  // The result is not checked; the call only runs the id look-up on whatever id the file gave.
  IndexOfLanguageId(CurrentLanguageId());
}

}  // namespace

SORVANE_FUZZ_TARGET(language) {
  const TProfileFile profile(input);
  const std::vector<Section> sections = readProfile(profile);

  // The static folder is made once per process, and each input overwrites the same lang_fuzz.ini
  // inside it.
  static const std::filesystem::path folder = [] {
    const std::filesystem::path made = scratchFolder() / "languages";
    std::filesystem::create_directories(made);
    return made;
  }();
  test::writeBytes(folder / "lang_fuzz.ini", {input.begin(), input.end()});
  LoadLanguages(u"fuzz", folder, folder);
  translateAll(profile, sections);
  // Freeing the languages here lets the next input start with none loaded, which the language
  // count check relies on.
  FreeLanguages();
}

SORVANE_FUZZ_SEEDS(language) {
  const std::string english =
      "; texts in English\n[language]\nname=English\nid=1033\n\n[strings]\nsNotFound = \"Not found:\\n%s\"\n"
      "sTab='a\\tb'\n[frmMain]\nbtnOpen=Open\n[lookup]\nname0=Dictionary\nurl0=https://example.org/?q=%s\n"
      "name1=Only a name\n";
  const std::string chinese =
      "\xEF\xBB\xBF[ Language ]\r\nNAME = "
      "\xE7\xB9\x81\xE9\xAB\x94\r\nid=$404\r\n[language]\r\nname=second\r\n"
      "[strings]\r\n\xE6\x9B\xB8=\xE7\xB6\x93\\\\n\r\n";
  // Lines end with CR only, and [language] has an id but no name, so this seed loads as no
  // language.
  const std::string notLanguage = "[strings]\rkey=value\r[language]\rid=7\r";
  return {{"english", {english.begin(), english.end()}},
          {"chinese", {chinese.begin(), chinese.end()}},
          {"no-name", {notLanguage.begin(), notLanguage.end()}}};
}

}  // namespace sorvane::fuzz
