#pragma once
// The favourites of a book as the organiser edits them: the lines of its settings file's [favorites] section
// ("line number=text", in file order), one item per line, with the item whose text is in the edit box.
//
// The edit box belongs to the dialog: each step that leaves the selected item hands in the box's text, so an
// edit is kept when another item is picked or the dialog closes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

class TMemIniFile;

struct TFavorite {
  std::int32_t line = 0;
  std::u16string text;
  bool operator==(const TFavorite&) const = default;
};

class TFavoriteList {
 public:
  static constexpr std::u16string_view kSection = u"favorites";

  // The section's lines in file order; a key that is no number gives line 0. Nothing is selected.
  void Load(const TMemIniFile& ini);
  // Replaces the section with the items in list order. Items on the same line share one key, so the later
  // one's text is the one kept.
  void Save(TMemIniFile& ini) const;

  const std::vector<TFavorite>& Items() const { return items_; }
  int Count() const { return int(items_.size()); }
  // The item whose text is in the edit box; -1 for none.
  int Selected() const { return selected_; }
  // The selected item's text; empty when none is selected.
  std::u16string SelectedText() const;

  // The person picked item index (-1: none) while the edit box held editText, which goes into the item
  // selected before.
  void Pick(int index, std::u16string_view editText);
  // The edit box's text goes into the selected item (the dialog closes).
  void StoreEdit(std::u16string_view editText);
  // Deletes the selected item; the selection moves to the item now at its place, or to the new last item.
  void DeleteSelected();
  // The selected item changes places with the one above or below it and stays selected; nothing at the top
  // or the bottom of the list.
  void MoveUp();
  void MoveDown();

 private:
  bool hasSelection() const { return selected_ >= 0 && selected_ < Count(); }

  std::vector<TFavorite> items_;
  int selected_ = -1;
};

}  // namespace sorvane
