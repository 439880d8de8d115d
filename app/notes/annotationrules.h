#pragma once
// What the reader's annotation commands do to the annotation lists, apart from any window: markers over a
// selection, user links, bookmarks, text notes typed line by line, and the favourites of the Favorites menu.
// The book window's annotation commands (app/notes/annotationcommands.h) gather what the person chose and
// call these.
//
// Positions: a viewer counts its selection, and a formatter its display slots, one above the book's own
// positions (render/textformatter.h): page position p is book position p - 1. The lists keep the book's: a
// marker or a user link under the position of its first token, a bookmark or a text note under its source
// line.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/notes/favoritelist.h"

namespace sorvane {

class TMemIniFile;
class TNotes;
class TTextFormatter;
struct TNote;

// The note under key; null when there is none.
TNote* NoteAt(const TNotes& notes, std::int32_t key);

// ---- Markers ----

// True when a marker starts at the first token of the selection that starts at page position selstart.
bool MarkerStartsAt(const TNotes& markers, std::int32_t selstart);
// Marks the selection [selstart, selend) (page positions) in colour: one marker from its start to its end,
// and one more from the start of each further display line of the page that the selection crosses, each
// reaching to the selection's end (a marker already at such a line start is replaced). Nothing, and false,
// for an empty selection or when a marker starts at the selection's start already.
bool MarkSelection(TNotes& markers, const TTextFormatter& page, std::int32_t selstart, std::int32_t selend,
                   std::int32_t colour);
// A colour from the colour chooser (0x00BBGGRR, as the painters read it) as a marker item keeps it: with the
// top byte set, the way the fixed marker colours are kept.
std::int32_t MarkerColour(std::uint32_t chosen);

// ---- User links ----

inline constexpr std::int32_t kMaxUserLink = 16;
struct TUserLinkSpan {
  std::int32_t key = 0;     // the book position of its first token
  std::int32_t length = 0;  // 1..kMaxUserLink tokens
};
// The span a user link on the selection [selstart, selend) covers: from the selection's start, at most
// kMaxUserLink characters, and never past the end of the display line where it starts. A length of 0 for an
// empty selection.
TUserLinkSpan UserLinkSpan(const TTextFormatter& page, std::int32_t selstart, std::int32_t selend);
// The user link at the span's start becomes one of that kind (0 into a book, 1 outside) and target.
void PutUserLink(TNotes& links, TUserLinkSpan span, std::int32_t kind, std::u16string target);

// ---- Bookmarks ----

enum class TToggled { Added, Removed, Kept };
// The line's bookmark goes; one with a text only when confirmRemoval agrees. A line without one gets one in
// colour, with no text.
TToggled ToggleBookmark(TNotes& bookmarks, std::int32_t line, std::int32_t colour,
                        const std::function<bool()>& confirmRemoval);
// What the bookmark text dialog gave back after OK.
struct TBookmarkEdit {
  std::u16string text;
  bool colourChanged = false;
  std::int32_t colour = 0;
};
// The edit applied to the line's bookmark, which is made first (in defaultColour) when the line has none.
// True when the bookmark changed.
bool ApplyBookmarkEdit(TNotes& bookmarks, std::int32_t line, std::int32_t defaultColour,
                       const TBookmarkEdit& edit);

// ---- Text notes ----

// The colours a new text note takes.
struct TNoteColours {
  std::int32_t text = 0;
  std::int32_t background = 0;
};
// The typed text, trimmed, becomes the line's note (made in colours when the line has none); an empty text
// removes the line's note. True when the notes changed.
bool StoreTextNote(TNotes& notes, std::int32_t line, std::u16string_view typed, TNoteColours colours);
// Enter in the note box that edits the note of `line`, on a page `painted` slots of which are shown: the
// typed text is stored, and a non-empty text moves the editing on to the display line below the line's
// when the page shows one. Returns that slot, or -1 when the editor closes. `changed` tells whether the notes
// changed.
std::int32_t EnterTextNote(TNotes& notes, const TTextFormatter& page, std::int32_t painted, std::int32_t line,
                           std::u16string_view typed, TNoteColours colours, bool& changed);
// The source line of a page's display slot that holds one line of text; -1 for anything else (a collapsed
// run, the end slot, a slot outside the painted ones).
std::int32_t LineOfSlot(const TTextFormatter& page, std::int32_t painted, std::int32_t slot);
// The painted slot that shows the line; -1 when the page does not show it.
std::int32_t SlotOfLine(const TTextFormatter& page, std::int32_t painted, std::int32_t line);

// ---- Favourites ----

// The favourites the Favorites menu lists: the lines of [favorites] in file order, up to the first whose key
// is no number of at least 1.
std::vector<TFavorite> MenuFavorites(const TMemIniFile& ini);
// A favourite for the line under that caption (one line keeps one favourite: a second replaces the first).
void AddFavorite(TMemIniFile& ini, std::int32_t line, std::u16string_view caption);

}  // namespace sorvane
