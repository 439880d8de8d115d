/*
 * Applies the annotation commands to a book's note lists and favourites section, without any
 * dialogs or viewers. Markers, user links, bookmarks and text notes are each a TNotes list keyed
 * by position, and putNote and ensureNote are the only places that create notes. Marker and
 * user-link keys are the 1-based selection start minus one. The display-slot helpers map slots to
 * lines for the in-place note editor, and EnterTextNote uses them to decide which line Enter moves
 * the editor to.
 */
#include "app/notes/annotationrules.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/inifile.h"
#include "engine/notes.h"
#include "engine/widestrings.h"
#include "engine/widetext.h"
#include "render/textformatter.h"

namespace sorvane {
namespace {

// The note under key, made (with the key) when the list has none there.
TNote& ensureNote(TNotes& notes, std::int32_t key) {
  // add yields the key's index; a note object is made only when none is attached there, so a note
  // that already exists is returned as it is.
  const std::int32_t index = notes.add(key);
  if (!notes.getnote(index)) {
    auto note = std::make_unique<TNote>();
    note->Position = key;
    notes.setobject(index, std::move(note));
  }
  return *notes.getnote(index);
}

void putNote(TNotes& notes, std::int32_t key, std::int32_t length, std::int32_t attr, std::u16string text) {
  auto note = std::make_unique<TNote>();
  note->Length = length;
  note->Attr = attr;
  note->Position = key;
  note->Text = std::move(text);
  notes.setobject(notes.add(key), std::move(note));
}

std::int32_t paintedSlots(const TTextFormatter& page) {
  // LastSlot can fall outside the slot table, so it is held to 0..kSlotCount before being used as
  // a loop bound.
  return std::clamp(page.LastSlot(), 0, TTextFormatter::kSlotCount);
}

}  // namespace

TNote* NoteAt(const TNotes& notes, std::int32_t key) {
  const std::int32_t index = notes.indexof(key);
  return index < 0 ? nullptr : notes.getnote(index);
}

bool MarkerStartsAt(const TNotes& markers, std::int32_t selstart) {
  // The selection start is 1-based and the marker keys are 0-based, so selstart 1 checks key 0.
  return markers.indexof(selstart - 1) >= 0;
}

bool MarkSelection(TNotes& markers, const TTextFormatter& page, std::int32_t selstart, std::int32_t selend,
                   std::int32_t colour) {
  if (selstart < 1 || selend <= selstart || MarkerStartsAt(markers, selstart)) return false;
  putNote(markers, selstart - 1, selend - selstart, colour, {});
  // Each further display line the selection reaches starts a marker of its own.
  for (std::int32_t i = 0; i < paintedSlots(page); ++i) {
    const std::int32_t v = page.slotvoff(i);
    // Empty slots (v == 0), the line that holds the start, and lines that begin at or after the
    // last selected character get no marker. For selstart 10, selend 50 and a slot at 30, this
    // adds key 29 with length 20.
    if (v == 0 || v <= selstart || v + 1 >= selend) continue;
    putNote(markers, v - 1, selend - v, colour, {});
  }
  return true;
}

std::int32_t MarkerColour(std::uint32_t chosen) {
  // Only the low 24 bits of the chosen colour are kept, and the top byte is set: 0x12345678
  // becomes 0xFF345678.
  return std::int32_t(0xFF000000u | (chosen & 0xFFFFFFu));
}

TUserLinkSpan UserLinkSpan(const TTextFormatter& page, std::int32_t selstart, std::int32_t selend) {
  if (selstart < 1 || selend <= selstart) return {selstart - 1, 0};
  std::int32_t end = selend;
  // The display line that holds the selection's start ends where the next one starts.
  for (std::int32_t i = 0; i < paintedSlots(page) && i + 1 < TTextFormatter::kSlotCount; ++i) {
    const std::int32_t here = page.slot(i).Voff, next = page.slot(i + 1).Voff;
    // Finds the display line that holds selstart, where next == 0 means no later line follows.
    // Example: here 5, next 40, selstart 10, selend 50 gives end 39 and length 29.
    if (here == 0 || here > selstart || (next != 0 && next <= selstart)) continue;
    if (next != 0 && end > next) end = next - 1;
    break;
  }
  return {selstart - 1, std::clamp(end - selstart, 0, kMaxUserLink)};
}

void PutUserLink(TNotes& links, TUserLinkSpan span, std::int32_t kind, std::u16string target) {
  putNote(links, span.key, span.length, kind, std::move(target));
}

TToggled ToggleBookmark(TNotes& bookmarks, std::int32_t line, std::int32_t colour,
                        const std::function<bool()>& confirmRemoval) {
  const std::int32_t index = bookmarks.indexof(line);
  if (index < 0) {
    putNote(bookmarks, line, 0, colour, {});
    return TToggled::Added;
  }
  const TNote* note = bookmarks.getnote(index);
  // A bookmark with text stays unless a confirmRemoval callback is given and it agrees. A slot
  // with no note object is deleted without asking.
  if (note && !note->Text.empty() && !(confirmRemoval && confirmRemoval())) return TToggled::Kept;
  bookmarks.Delete(index);
  return TToggled::Removed;
}

bool ApplyBookmarkEdit(TNotes& bookmarks, std::int32_t line, std::int32_t defaultColour,
                       const TBookmarkEdit& edit) {
  bool changed = false;
  // A missing bookmark is created with the default colour, and the creation alone counts as a
  // change. The edit's colour is applied only when colourChanged is set.
  if (!NoteAt(bookmarks, line)) {
    TNote& made = ensureNote(bookmarks, line);
    made.Attr = defaultColour;
    changed = true;
  }
  TNote& note = *NoteAt(bookmarks, line);
  if (edit.colourChanged && note.Attr != edit.colour) {
    note.Attr = edit.colour;
    changed = true;
  }
  if (note.Text != edit.text) {
    note.Text = edit.text;
    changed = true;
  }
  return changed;
}

bool StoreTextNote(TNotes& notes, std::int32_t line, std::u16string_view typed, TNoteColours colours) {
  const std::u16string_view text = widetrimblanks(typed);
  const std::int32_t index = notes.indexof(line);
  // Blank-only input deletes the line's note, and reports no change when there was no note to
  // delete.
  if (text.empty()) {
    if (index < 0) return false;
    notes.Delete(index);
    return true;
  }
  if (TNote* note = index < 0 ? nullptr : notes.getnote(index)) {
    if (note->Text == text) return false;
    note->Text = std::u16string(text);
    return true;
  }
  // A new text note keeps its background colour in Length and its text colour in Attr.
  putNote(notes, line, colours.background, colours.text, std::u16string(text));
  return true;
}

std::int32_t LineOfSlot(const TTextFormatter& page, std::int32_t painted, std::int32_t slot) {
  if (slot < 0 || slot >= std::min(painted, TTextFormatter::kSlotCount)) return -1;
  const DisplaySlot& shown = page.slot(slot);
  // A slot stands for a line only when its Run is 1 and its Line is not negative; any other slot
  // yields -1.
  return shown.Run == 1 && shown.Line >= 0 ? shown.Line : -1;
}

std::int32_t SlotOfLine(const TTextFormatter& page, std::int32_t painted, std::int32_t line) {
  for (std::int32_t i = 0; i < std::min(painted, TTextFormatter::kSlotCount); ++i)
    if (LineOfSlot(page, painted, i) == line) return i;
  return -1;
}

std::int32_t EnterTextNote(TNotes& notes, const TTextFormatter& page, std::int32_t painted, std::int32_t line,
                           std::u16string_view typed, TNoteColours colours, bool& changed) {
  // When line is negative, the short-circuit leaves changed false without storing anything.
  changed = line >= 0 && StoreTextNote(notes, line, typed, colours);
  if (line < 0 || widetrimblanks(typed).empty()) return -1;
  const std::int32_t slot = SlotOfLine(page, painted, line);
  // Returns the next slot only when that slot shows a line of its own; -1 closes the editor.
  return slot >= 0 && LineOfSlot(page, painted, slot + 1) >= 0 ? slot + 1 : -1;
}

std::vector<TFavorite> MenuFavorites(const TMemIniFile& ini) {
  std::vector<TFavorite> favorites;
  const TWideStringList keys = ini.ReadSection(TFavoriteList::kSection);
  for (int i = 0; i < keys.GetCount(); ++i) {
    std::int32_t line = 0;
    // Reading stops at the first key that is not an integer of at least 1, so later keys are never
    // listed.
    if (!TryStrToInt(keys.Get(i), line) || line < 1) break;
    favorites.push_back({line, ini.ReadString(TFavoriteList::kSection, keys.Get(i), u"")});
  }
  return favorites;
}

void AddFavorite(TMemIniFile& ini, std::int32_t line, std::u16string_view caption) {
  // The line number is the key, so adding a line that is already listed replaces its caption.
  ini.WriteString(TFavoriteList::kSection, IntToStr(line), caption);
}

}  // namespace sorvane
