/*
 * Moves annotation lists between the window, the book's settings file and text files of notes.
 * Exporting writes each chosen kind through a section keeper into a scratch ini and joins the
 * non-empty sections, plus the top line, into one text. Reading a file checks its size, its
 * characters and its line count before parsing, then drops lines whose keys are not accepted and
 * reads the saved line. Importing stores the window's lists into the book file, writes the file's
 * lines into it, and reloads from the book. The keeper chooses how a list becomes section lines:
 * plainly, or through the book in the portable form.
 */
#include "app/notes/noteexchange.h"

#include <algorithm>

#include "app/common/booksettings.h"
#include "engine/annotationstore.h"
#include "engine/errors.h"
#include "engine/fileio.h"
#include "engine/textcodec.h"
#include "engine/widestrings.h"
#include "engine/widetext.h"

namespace sorvane {
namespace {

// Control characters have no place in a text file of notes (note texts are escaped); a file with them is
// some other kind of file.
bool isTextUnit(char16_t c) {
  return c >= 0x20 || c == u'\t' || c == u'\r' || c == u'\n';
}

std::u16string sectionHeader(std::u16string_view name) {
  std::u16string header(1, u'[');
  header.append(name);
  header.push_back(u']');
  return header;
}

std::int64_t lineCount(std::u16string_view text) {
  std::int64_t lines = 0;
  forEachCrLfLine(text, [&](std::u16string_view) { ++lines; });
  return lines;
}

bool isDecimalKey(std::u16string_view text, bool allowMinusOne) {
  // Eleven characters hold "-2147483648", the longest int32, so longer keys fail at once; keys
  // that still overflow fail TryStrToInt.
  if (text.empty() || text.size() > 11) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] >= u'0' && text[i] <= u'9') && !(i == 0 && text[i] == u'-' && text.size() > 1))
      return false;
  std::int32_t value = 0;
  return TryStrToInt(text, value) && (allowMinusOne || value != -1);
}

std::u16string keyOf(std::u16string_view line) {
  // The key is the trimmed text before the first '=', or the whole trimmed line when there is
  // none.
  return widetrim(line.substr(0, line.find(u'=')));
}

// Keeps the lines of the note sections whose keys the exchange takes; counts the others.
std::int64_t dropBadKeys(TMemIniFile& notes) {
  std::int64_t dropped = 0;
  for (TNoteKind kind : kNoteLoadOrder) {
    const std::u16string_view section = noteSection(kind);
    if (!notes.SectionExists(section)) continue;
    const TWideStringList lines = notes.ReadSectionValues(section);
    // Each section is read, erased and written again with only the accepted lines.
    notes.EraseSection(section);
    for (int i = 0; i < lines.GetCount(); ++i) {
      const std::u16string& line = lines.Get(i);
      const std::size_t eq = line.find(u'=');
      if (!isExchangeKey(keyOf(line))) {
        ++dropped;
        continue;
      }
      // A line without '=' keeps its key with an empty value.
      notes.WriteString(section, keyOf(line), eq == std::u16string::npos ? u"" : line.substr(eq + 1));
    }
  }
  return dropped;
}

// The line kept in a reader's own settings ([setting]) or in an export ([settings]).
std::int32_t savedLine(const TMemIniFile& notes) {
  std::int32_t line = notes.ReadInteger(kViewSection, kExchangeLineKey, -1);
  if (line < 0) line = notes.ReadInteger(kExchangeLineSection, kExchangeLineKey, -1);
  // A stored negative such as -5 comes back as -1, the same as a missing line.
  return line < 0 ? -1 : line;
}

// The lists of the kinds loaded from ini into fresh lists first, then put in place: a failure leaves the
// window's lists as they were.
void reload(const TMemIniFile& ini, TNoteKinds kinds, const TNoteListSet& lists,
            const TNoteSectionKeeper& keeper) {
  std::array<TNotes, 4> fresh;
  for (std::size_t k = 0; k < kNoteLoadOrder.size(); ++k) {
    const TNoteKind kind = kNoteLoadOrder[k];
    if (!kinds.has(kind)) continue;
    // Each fresh list takes the real list's sorting and duplicate rules, so it loads exactly as
    // the real list would.
    fresh[k].setsorted(lists.of(kind).sorted());
    fresh[k].Duplicates = lists.of(kind).Duplicates;
    keeper.loadList(kind, ini, fresh[k]);
  }
  for (std::size_t k = 0; k < kNoteLoadOrder.size(); ++k) {
    const TNoteKind kind = kNoteLoadOrder[k];
    if (!kinds.has(kind)) continue;
    TWideStringList lines;
    // The window's list objects stay the same; only their contents are swapped for a copy of the
    // fresh list's.
    SaveNotes(fresh[k], lines);
    TNotes& list = lists.of(kind);
    list.clear();
    LoadNotes(list, lines);
  }
}

}  // namespace

std::u16string_view noteSection(TNoteKind kind) {
  switch (kind) {
    case TNoteKind::Bookmarks:
      return kBookmarksSection;
    case TNoteKind::Markers:
      return kMarkersSection;
    case TNoteKind::UserLinks:
      return kUserLinksSection;
    case TNoteKind::TextNotes:
      return kTextNotesSection;
  }
  // Reached only for a value outside the four named kinds.
  return kBookmarksSection;
}

bool TNoteKinds::has(TNoteKind kind) const {
  switch (kind) {
    case TNoteKind::Bookmarks:
      return bookmarks;
    case TNoteKind::Markers:
      return markers;
    case TNoteKind::UserLinks:
      return userLinks;
    case TNoteKind::TextNotes:
      return textNotes;
  }
  return false;
}

TNotes& TNoteListSet::of(TNoteKind kind) const {
  TNotes* list = nullptr;
  switch (kind) {
    case TNoteKind::Bookmarks:
      list = bookmarks;
      break;
    case TNoteKind::Markers:
      list = markers;
      break;
    case TNoteKind::UserLinks:
      list = userLinks;
      break;
    case TNoteKind::TextNotes:
      list = textNotes;
      break;
  }
  // A list set lacking the list for the asked kind throws instead of handing back a null
  // reference.
  if (!list) throw EEngineError("List index Error");
  return *list;
}

void TPlainNoteSections::writeList(TNoteKind kind, const TNotes& list, TMemIniFile& ini) const {
  const std::u16string_view section = noteSection(kind);
  TWideStringList lines;
  SaveNotes(list, lines);
  ini.EraseSection(section);
  for (int i = 0; i < lines.GetCount(); ++i) {
    const std::u16string& line = lines.Get(i);
    const std::size_t eq = line.find(u'=');
    ini.WriteString(section, line.substr(0, eq), line.substr(eq + 1));
  }
}

void TPlainNoteSections::loadList(TNoteKind kind, const TMemIniFile& ini, TNotes& list) const {
  LoadNotes(list, ini.ReadSectionValues(noteSection(kind)));
}

void TPortableNoteSections::writeList(TNoteKind kind, const TNotes& list, TMemIniFile& ini) const {
  // The portable form is written with the book, book_, as its reference.
  WriteNoteSection(ini, noteSection(kind), book_, list, {});
}

void TPortableNoteSections::loadList(TNoteKind kind, const TMemIniFile& ini, TNotes& list) const {
  std::vector<std::u16string> unplaced;
  // Whatever LoadNoteSection collects in unplaced is not used here.
  LoadNoteSection(ini, noteSection(kind), book_, list, unplaced);
}

std::u16string ExportNotesText(const TNoteListSet& lists, TNoteKinds kinds, std::int32_t topLine,
                               const TNoteSectionKeeper& keeper) {
  // Each kind's section is written into this scratch ini and read straight back as lines.
  TMemIniFile scratch{std::filesystem::path()};
  TWideStringList out;
  for (TNoteKind kind : kNoteExportOrder) {
    if (!kinds.has(kind)) continue;
    keeper.writeList(kind, lists.of(kind), scratch);
    const TWideStringList lines = scratch.ReadSectionValues(noteSection(kind));
    // A kind with no entries adds neither a header nor a blank line.
    if (lines.GetCount() == 0) continue;
    out.Add(sectionHeader(noteSection(kind)));
    for (int i = 0; i < lines.GetCount(); ++i) out.Add(lines.Get(i));
    out.Add(u"");
  }
  // The top line always ends the text; savedLine reads it back from this section when a file is
  // read.
  out.Add(sectionHeader(kExchangeLineSection));
  out.Add(std::u16string(kExchangeLineKey) + u"=" + IntToStr(topLine));
  return out.GetTextStr();
}

void WriteExchangeFile(const std::filesystem::path& file, std::u16string_view text) {
  writeFileAtomic(file, encodeTextFile(text), TLinkPolicy::ReplaceLinks);
}

bool isExchangeKey(std::u16string_view key) {
  // Plain keys are decimals other than -1. Otherwise the part after the last '#' or '@' must be a
  // decimal, where -1 is allowed, with text before the mark: "12" and "a#-1" pass, "-1" and "#5"
  // fail.
  if (isDecimalKey(key, false)) return true;
  const std::size_t mark = key.find_last_of(u"#@");
  return mark != std::u16string_view::npos && mark > 0 && isDecimalKey(key.substr(mark + 1), true);
}

TExchangeFile ReadExchangeBytes(std::span<const std::uint8_t> bytes) {
  TExchangeFile file;
  // The checks run from cheapest to dearest, and the file is parsed as an ini only after passing
  // all three.
  if (bytes.size() > kMaxExchangeBytes) {
    file.fault = TExchangeFault::TooLarge;
    return file;
  }
  const std::u16string text = decodeTextFile(bytes);
  if (!std::all_of(text.begin(), text.end(), isTextUnit)) {
    file.fault = TExchangeFault::NotText;
    return file;
  }
  // Counted on the decoded text, so the limit applies to lines as the ini parser will see them.
  if (lineCount(text) > kMaxExchangeLines) {
    file.fault = TExchangeFault::TooManyLines;
    return file;
  }
  file.notes = std::make_unique<TMemIniFile>(std::filesystem::path());
  file.notes->SetText(text);
  // Rejected lines are counted for the caller rather than failing the whole file.
  file.skippedLines = dropBadKeys(*file.notes);
  file.line = savedLine(*file.notes);
  return file;
}

TExchangeFile ReadExchangeFile(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  try {
    // One byte past the limit tells a file that is too large without reading all of it.
    bytes = readFileStart(path, kMaxExchangeBytes + 1);
  } catch (const EEngineError& error) {
    TExchangeFile file;
    file.fault = TExchangeFault::Unreadable;
    // The engine's message is kept for the caller to show with the fault.
    file.reason = error.what();
    return file;
  }
  return ReadExchangeBytes(bytes);
}

void StoreOwnNotes(const TNoteListSet& lists, TNoteKinds kinds, TMemIniFile& book,
                   const TNoteSectionKeeper& keeper) {
  for (TNoteKind kind : kNoteLoadOrder)
    if (kinds.has(kind)) keeper.writeList(kind, lists.of(kind), book);
}

void ImportNotes(const TMemIniFile& file, TNoteKinds kinds, const TNoteListSet& lists, TMemIniFile& book,
                 const TNoteSectionKeeper& keeper) {
  // The window's current lists go into the book first, so the file's lines are added to them
  // rather than to an older copy.
  StoreOwnNotes(lists, kinds, book, keeper);
  for (TNoteKind kind : kNoteLoadOrder) {
    if (!kinds.has(kind)) continue;
    const std::u16string_view section = noteSection(kind);
    const TWideStringList lines = file.ReadSectionValues(section);
    for (int i = 0; i < lines.GetCount(); ++i) {
      const std::u16string& line = lines.Get(i);
      const std::size_t eq = line.find(u'=');
      book.WriteString(section, keyOf(line), eq == std::u16string::npos ? u"" : line.substr(eq + 1));
    }
  }
  // The window is then loaded from the merged book, for the imported kinds only.
  reload(book, kinds, lists, keeper);
}

void ViewNotes(const TMemIniFile& file, const TNoteListSet& lists, const TNoteSectionKeeper& keeper) {
  // The kinds reloaded are those set in a default-constructed TNoteKinds.
  reload(file, TNoteKinds{}, lists, keeper);
}

void RevertNotes(const TMemIniFile& book, const TNoteListSet& lists, const TNoteSectionKeeper& keeper) {
  // The book's stored sections replace the window's lists for those same default kinds.
  reload(book, TNoteKinds{}, lists, keeper);
}

}  // namespace sorvane
