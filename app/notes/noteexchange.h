#pragma once
// Readers pass notes to each other as text files, without widgets here: the book window asks for the file
// and the kinds, this unit makes and reads the files and fills the lists it is given.
//
// An exchange file is a settings file (UTF-16 with a byte-order mark): the sections of the chosen kinds as
// the book's settings file holds them, in the order [markers], [bookmarks], [userlinks], [textnotes], each
// only when it has lines and followed by an empty line, then "[settings]" with "line=" and the main viewer's
// top line. A reader's own per-book settings file has the same sections and keeps its line in [setting]:
// both section names are read for the line, so a line exported by the reader comes back when viewed.
//
// Files come from other people, so a file is distrusted: one that cannot be read, is larger than
// kMaxExchangeBytes, holds control characters (a binary file) or more than kMaxExchangeLines lines is refused
// whole; of an acceptable file only the note lines whose keys are numbers within 32 bits (or line and offset
// addresses "<id>#<n>", "<id>@<n>" with such a number) are taken, the others are counted and left out.
// The reader's own notes are never lost: an import first stores the lists in the book's settings, adds the
// file's lines there (a key the reader has already is replaced, as the person asked), and loads the lists
// again from what was stored only once that is done; a view never touches the book's settings.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/inifile.h"
#include "engine/notes.h"

namespace sorvane {

class TSorvaneDB;

enum class TNoteKind { Bookmarks, Markers, UserLinks, TextNotes };

// The order lists are loaded in, and the order an export writes its sections in.
inline constexpr std::array<TNoteKind, 4> kNoteLoadOrder = {TNoteKind::Bookmarks, TNoteKind::Markers,
                                                            TNoteKind::UserLinks, TNoteKind::TextNotes};
inline constexpr std::array<TNoteKind, 4> kNoteExportOrder = {TNoteKind::Markers, TNoteKind::Bookmarks,
                                                              TNoteKind::UserLinks, TNoteKind::TextNotes};

// The settings-file section of a kind ("bookmarks", "markers", "userlinks", "textnotes").
std::u16string_view noteSection(TNoteKind kind);

// The kinds of annotation ticked in the note-type chooser.
struct TNoteKinds {
  bool bookmarks = true;
  bool markers = true;
  bool userLinks = true;
  bool textNotes = true;
  bool operator==(const TNoteKinds&) const = default;
  bool has(TNoteKind kind) const;
};

// The four lists a window shows; not owned.
struct TNoteListSet {
  TNotes* bookmarks = nullptr;
  TNotes* markers = nullptr;
  TNotes* userLinks = nullptr;
  TNotes* textNotes = nullptr;
  TNotes& of(TNoteKind kind) const;
};

// How the window keeps a kind's list in a settings file, keys as that file stores them.
class TNoteSectionKeeper {
 public:
  virtual ~TNoteSectionKeeper() = default;
  // Replaces the kind's section of ini with the list.
  virtual void writeList(TNoteKind kind, const TNotes& list, TMemIniFile& ini) const = 0;
  // Fills an empty list from the kind's section of ini.
  virtual void loadList(TNoteKind kind, const TMemIniFile& ini, TNotes& list) const = 0;
};

// The keys as the lists hold them (decimal lines and positions).
class TPlainNoteSections final : public TNoteSectionKeeper {
 public:
  void writeList(TNoteKind kind, const TNotes& list, TMemIniFile& ini) const override;
  void loadList(TNoteKind kind, const TMemIniFile& ini, TNotes& list) const override;
};

// The keys as the book's settings file keeps them: line and offset addresses of the book's pages
// (engine/annotationstore.h). Lines the book cannot place are left out when a list is loaded.
class TPortableNoteSections final : public TNoteSectionKeeper {
 public:
  // The book must outlive the keeper.
  explicit TPortableNoteSections(const TSorvaneDB& book) : book_(book) {}
  void writeList(TNoteKind kind, const TNotes& list, TMemIniFile& ini) const override;
  void loadList(TNoteKind kind, const TMemIniFile& ini, TNotes& list) const override;

 private:
  const TSorvaneDB& book_;
};

// ---- Export ----
inline constexpr std::u16string_view kExchangeLineSection = u"settings";
inline constexpr std::u16string_view kExchangeLineKey = u"line";

// The text of an exchange file with the ticked kinds and the top line.
std::u16string ExportNotesText(const TNoteListSet& lists, TNoteKinds kinds, std::int32_t topLine,
                               const TNoteSectionKeeper& keeper);
// Writes the text as the reader writes its text files, replacing the file in one step; a symbolic link at
// file is replaced, never written through (the person named the path). Throws EEngineError.
void WriteExchangeFile(const std::filesystem::path& file, std::u16string_view text);

// ---- Reading a file ----
inline constexpr std::size_t kMaxExchangeBytes = std::size_t(64) << 20;
inline constexpr std::int64_t kMaxExchangeLines = 1'000'000;

enum class TExchangeFault { None, Unreadable, TooLarge, NotText, TooManyLines };

struct TExchangeFile {
  TExchangeFault fault = TExchangeFault::None;
  std::string reason;                  // Unreadable: why
  std::unique_ptr<TMemIniFile> notes;  // the acceptable lines; set only without a fault
  std::int64_t skippedLines = 0;       // note lines left out for their keys
  std::int32_t line = -1;              // the line to show, -1 for none
};

TExchangeFile ReadExchangeFile(const std::filesystem::path& file);
// The same checks on bytes already read.
TExchangeFile ReadExchangeBytes(std::span<const std::uint8_t> bytes);

// The key of a note line the exchange takes: a decimal within 32 bits other than -1, or "<id>#<n>" /
// "<id>@<n>" with a non-empty id and such a decimal n.
bool isExchangeKey(std::u16string_view key);

// ---- Import and view ----
// Stores the ticked lists in the book's settings, so the reader's own notes are kept there.
void StoreOwnNotes(const TNoteListSet& lists, TNoteKinds kinds, TMemIniFile& book,
                   const TNoteSectionKeeper& keeper);
// Import: the own lists of the ticked kinds are stored, the file's lines of those kinds added to the book's
// settings, and the lists loaded again from there.
void ImportNotes(const TMemIniFile& file, TNoteKinds kinds, const TNoteListSet& lists, TMemIniFile& book,
                 const TNoteSectionKeeper& keeper);
// View: the lists (the window's own for the view, not the book's store) take the file's notes of all kinds.
void ViewNotes(const TMemIniFile& file, const TNoteListSet& lists, const TNoteSectionKeeper& keeper);
// Back from a view: the lists take the reader's notes from the book's settings again.
void RevertNotes(const TMemIniFile& book, const TNoteListSet& lists, const TNoteSectionKeeper& keeper);

}  // namespace sorvane
