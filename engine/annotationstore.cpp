/*
 * Moves the four note lists of a book between the book's settings file and memory. On load, a line
 * whose key is already a number passes through unchanged, a portable key is turned into a number
 * through the book, and a line the book cannot place goes to a kept list. On write, the section is
 * rebuilt from the kept lines first and then the notes under their portable keys, falling back to
 * the number. TAnnotationStore holds the file, the lists and one kept list per section in
 * kSections order; Open must run before WriteNotes or Save has anything to write.
 */
#include "engine/annotationstore.h"

#include <utility>

#include "engine/vdb.h"
#include "engine/widestrings.h"
#include "engine/widetext.h"

namespace sorvane {
namespace {

// The sections in the order they are written.
constexpr std::array<std::u16string_view, 4> kSections = {kBookmarksSection, kTextNotesSection,
                                                          kMarkersSection, kUserLinksSection};

// '#' separates the page id from a line distance, '@' from a text offset.
char16_t markOf(TNotePlace place) {
  return place == TNotePlace::Line ? u'#' : u'@';
}

// Any section other than the first three maps to the user links.
TNotes& listOf(TBookNotes& notes, std::u16string_view section) {
  if (section == kBookmarksSection) return notes.Bookmarks;
  if (section == kTextNotesSection) return notes.TextNotes;
  if (section == kMarkersSection) return notes.Markers;
  return notes.UserLinks;
}

// The line split at its first "=": the key, and the rest with the "=" (empty when there is none).
std::pair<std::u16string_view, std::u16string_view> splitLine(std::u16string_view line) {
  const std::size_t eq = line.find(u'=');
  if (eq == std::u16string_view::npos) return {line, {}};
  // The rest keeps its "=", so an empty rest means the line had no "=" at all; writeLine strips it
  // again.
  return {line.substr(0, eq), line.substr(eq)};
}

void writeLine(TMemIniFile& ini, std::u16string_view section, std::u16string_view key,
               std::u16string_view rest) {
  ini.WriteString(section, key, rest.empty() ? rest : rest.substr(1));
}

}  // namespace

TNotePlace PlaceOfSection(std::u16string_view section) {
  return section == kMarkersSection || section == kUserLinksSection ? TNotePlace::Offset : TNotePlace::Line;
}

TBookNotes::TBookNotes() {
  for (TNotes* list : {&Bookmarks, &Markers, &UserLinks, &TextNotes}) list->setsorted(true);
}

bool ResolveNoteKey(const TSorvaneDB& book, std::u16string_view key, TNotePlace place,
                    std::int32_t& resolved) {
  // For "p12#3", mark is 3, the id is "p12" and the distance is "3"; a mark at 0 means the id is
  // empty.
  const std::size_t mark = key.find(markOf(place));
  if (mark == std::u16string_view::npos || mark == 0) return false;
  std::int32_t distance = 0;
  // The distance is only checked here; the number placed in `resolved` comes from the book's own
  // address parsers.
  if (!TryStrToInt(key.substr(mark + 1), distance)) return false;
  // An empty id would name any page: only a page that has this id is the note's page.
  if (book.findtagbyattr(u"PN", u"id", 0, key.substr(0, mark)) == TSorvaneDB::kNoRef) return false;
  resolved = place == TNotePlace::Line ? book.parsepnlineaddress(key) : book.parsepnaddress(key);
  return true;
}

std::u16string PortableNoteKey(const TSorvaneDB& book, std::int32_t key, TNotePlace place) {
  const std::u16string address =
      place == TNotePlace::Line ? book.makepnlineaddress(key) : book.makepnaddress(key);
  std::int32_t back = 0;
  // A page id the book holds twice, or a place the address cannot name exactly, keeps the number: the note
  // must come back where it was.
  if (address.empty() || !ResolveNoteKey(book, address, place, back) || back != key) return IntToStr(key);
  return address;
}

void LoadNoteSection(const TMemIniFile& ini, std::u16string_view section, const TSorvaneDB& book,
                     TNotes& notes, std::vector<std::u16string>& kept) {
  notes.clear();
  kept.clear();
  const TNotePlace place = PlaceOfSection(section);
  const TWideStringList lines = ini.ReadSectionValues(section);
  TWideStringList placed;
  for (int i = 0; i < lines.GetCount(); ++i) {
    const std::u16string& line = lines.Get(i);
    std::int32_t key = 0;
    std::unique_ptr<TNote> note;
    // A line that already has a plain numeric key needs no resolving.
    if (parseNoteLine(line, key, note)) {
      placed.Add(line);
      continue;
    }
    const auto [name, rest] = splitLine(line);
    // A resolved value of -1 is treated as no place, so the line is kept as it stands.
    if (ResolveNoteKey(book, name, place, key) && key != -1)
      placed.Add(IntToStr(key) + std::u16string(rest));
    else
      kept.push_back(line);
  }
  LoadNotes(notes, placed);
}

void WriteNoteSection(TMemIniFile& ini, std::u16string_view section, const TSorvaneDB& book,
                      const TNotes& notes, const std::vector<std::u16string>& kept) {
  const TNotePlace place = PlaceOfSection(section);
  // Erasing first drops lines of notes deleted since loading; the kept lines go in before the
  // notes.
  ini.EraseSection(section);
  for (const std::u16string& line : kept) {
    const auto [name, rest] = splitLine(line);
    writeLine(ini, section, name, rest);
  }
  for (std::int32_t i = 0; i < notes.getcount(); ++i) {
    const std::int32_t key = notes.get(i);
    const std::u16string line = noteLine(key, notes.getnote(i));
    std::u16string name = PortableNoteKey(book, key, place);
    // Keys compare without regard to case: an address that another line holds already would replace it.
    if (ini.ValueExists(section, name)) name = IntToStr(key);
    writeLine(ini, section, name, splitLine(line).second);
  }
}

void TAnnotationStore::Open(std::unique_ptr<TMemIniFile> ini, bool writable, const TSorvaneDB& book) {
  ini_ = std::move(ini);
  writable_ = writable;
  opened_ = true;
  // kept_[i] belongs to kSections[i], in the same order in which WriteNotes writes them back.
  for (std::size_t i = 0; i < kSections.size(); ++i) {
    TNotes& list = listOf(notes_, kSections[i]);
    if (ini_)
      LoadNoteSection(*ini_, kSections[i], book, list, kept_[i]);
    else
      list.clear();
  }
}

bool TAnnotationStore::takeUnsavedWarning() {
  // True only once per store, and only while the store is not writable.
  if (writable() || warned_) return false;
  warned_ = true;
  return true;
}

void TAnnotationStore::WriteNotes(const TSorvaneDB& book) {
  if (!ini_) return;
  for (std::size_t i = 0; i < kSections.size(); ++i)
    WriteNoteSection(*ini_, kSections[i], book, listOf(notes_, kSections[i]), kept_[i]);
}

std::filesystem::path TAnnotationStore::Save(const TSorvaneDB& book) {
  if (!ini_) return {};
  WriteNotes(book);
  return ini_->UpdateFile();
}

}  // namespace sorvane
