#pragma once
// Annotations of one kind (bookmarks, markers, user links or text notes) for one book, keyed by text
// position, and their line format in the per-book settings file:
//
//   <key>=<Length: 8 hex digits><Attr: 8 hex digits>|<escaped text>
//
// A key with no note is written "<key>=". The text is escaped so that a line never holds a line break.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/intlist.h"

namespace sorvane {

class TWideStringList;

struct TNote {
  std::int32_t Length = 0;    // characters of the annotated span
  std::u16string Text;        // note text or link target
  std::int32_t Attr = 0;      // colour, or link kind for user links
  std::int32_t Position = 0;  // the text position the note belongs to; equals its key
};

class TNotes : public TBasicIntList<std::unique_ptr<TNote>> {
 public:
  // The note of item i (nullptr for a key without one). Raises "List index Error" outside the list.
  TNote* getnote(std::int32_t i) const { return getobject(i).get(); }

 private:
  friend void LoadNotes(TNotes& notes, const TWideStringList& lines);
};

// Fills the list from annotation lines, in order: a later line for a key replaces the earlier note; "<key>="
// or a bare "<key>" gives the key without a note; a line whose key is not a number (or is -1) is skipped.
void LoadNotes(TNotes& notes, const TWideStringList& lines);
// Appends one line per item, in list order.
void SaveNotes(const TNotes& notes, TWideStringList& lines);

// The line of one item, and one line parsed (false when the line is skipped).
std::u16string noteLine(std::int32_t key, const TNote* note);
bool parseNoteLine(std::u16string_view line, std::int32_t& key, std::unique_ptr<TNote>& note);

}  // namespace sorvane
