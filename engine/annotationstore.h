#pragma once
// The reader's notes on one book file: its four annotation lists and the book's settings file that keeps
// them. One store serves every window that shows the book (the book pool hands it out, engine/vdbpool.h), so
// a note made in one window is a note of the book, and whichever window is closed last writes them all.
//
// In the settings file each kind has a section of annotation lines (engine/notes.h). A line's key names its
// place in a form that outlives a new edition of the book where it can: bookmarks and text notes by line, as
// "<id>#<lines>" (the "id" of the page (PN) that holds the line and the line's distance from the page's first
// line), markers and user links by text position, as "<id>@<offset>" (the offset from the page's start). A
// place on no page with an id keeps its plain number. A line the book cannot place (a page id this edition
// does not have, a key that is no number) is kept as it stands and written back unchanged: nothing the file
// holds is lost by opening and closing the book.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/inifile.h"
#include "engine/notes.h"

namespace sorvane {

class TSorvaneDB;

// Section names of the notes.
inline constexpr std::u16string_view kBookmarksSection = u"bookmarks";
inline constexpr std::u16string_view kMarkersSection = u"markers";
inline constexpr std::u16string_view kUserLinksSection = u"userlinks";
inline constexpr std::u16string_view kTextNotesSection = u"textnotes";

// How a kind of note names its place: by source line (bookmarks, text notes) or by text position (markers,
// user links).
enum class TNotePlace { Line, Offset };
TNotePlace PlaceOfSection(std::u16string_view section);

// The reader's four kinds of notes on one book, each list sorted with one note per key.
struct TBookNotes {
  TNotes Bookmarks;
  TNotes Markers;
  TNotes UserLinks;
  TNotes TextNotes;

  TBookNotes();
};

// The key a note is written under: its portable address when the book has a page with an id there and the
// address leads back to the same place, else the number itself.
std::u16string PortableNoteKey(const TSorvaneDB& book, std::int32_t key, TNotePlace place);
// The line or position a portable key names in the book; false when it names no page of the book (or its
// distance is no number).
bool ResolveNoteKey(const TSorvaneDB& book, std::u16string_view key, TNotePlace place,
                    std::int32_t& resolved);

// Fills notes (cleared first) from the section; the lines the book cannot place go to `kept`, as they stand.
void LoadNoteSection(const TMemIniFile& ini, std::u16string_view section, const TSorvaneDB& book,
                     TNotes& notes, std::vector<std::u16string>& kept);
// Replaces the section with the kept lines and then the notes, in list order, under their portable keys.
void WriteNoteSection(TMemIniFile& ini, std::u16string_view section, const TSorvaneDB& book,
                      const TNotes& notes, const std::vector<std::u16string>& kept);

class TAnnotationStore {
 public:
  TAnnotationStore() = default;
  TAnnotationStore(const TAnnotationStore&) = delete;
  TAnnotationStore& operator=(const TAnnotationStore&) = delete;

  // Takes the book's settings file and reads the four lists from it. ini may be null: the file could not be
  // read, so the notes made meanwhile have nowhere to go. writable: a save can reach the file's place.
  void Open(std::unique_ptr<TMemIniFile> ini, bool writable, const TSorvaneDB& book);
  // True once Open ran: the first window on the book opens the store, the others find it open.
  bool opened() const { return opened_; }

  TBookNotes& notes() { return notes_; }
  // The book's settings file; null when it could not be read.
  TMemIniFile* ini() const { return ini_.get(); }
  // True when the notes have a file to go to and its place can be written.
  bool writable() const { return ini_ && writable_; }

  // Says whether the person should now be told that the notes cannot be kept: true the first time it is
  // asked for a store that is not writable, false ever after.
  bool takeUnsavedWarning();

  // Writes the four lists into the settings file (bookmarks, text notes, markers, user links) and saves the
  // file atomically. Returns the copy of a legacy file the save kept (TMemIniFile::UpdateFile). Nothing
  // without a settings file. Throws EEngineError when the file cannot be written; the old file stays.
  std::filesystem::path Save(const TSorvaneDB& book);
  // The lists into the settings file only.
  void WriteNotes(const TSorvaneDB& book);

 private:
  TBookNotes notes_;
  std::unique_ptr<TMemIniFile> ini_;
  // The lines of each section the book could not place, in the order of kSections.
  std::array<std::vector<std::u16string>, 4> kept_;
  bool opened_ = false;
  bool writable_ = false;
  bool warned_ = false;
};

}  // namespace sorvane
