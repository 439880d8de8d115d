/*
 * Keeps the [favorites] section as an ordered vector of line and text items, plus one selected
 * index whose text the dialog's edit box shows. Load and Save move the items between the settings
 * file and the vector. Every other step changes the items or the selection while keeping selected_
 * either -1 or a valid index. The box's text is written into the selected item before the
 * selection moves.
 */
#include "app/notes/favoritelist.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/inifile.h"
#include "engine/widestrings.h"
#include "engine/widetext.h"

namespace sorvane {

void TFavoriteList::Load(const TMemIniFile& ini) {
  items_.clear();
  selected_ = -1;
  // Each line's own value: a key written twice by hand keeps both of its texts.
  const TWideStringList lines = ini.ReadSectionValues(kSection);
  for (int i = 0; i < lines.GetCount(); ++i) {
    // Lines without '=' carry no favourite and are skipped.
    if (lines.Get(i).find(u'=') == std::u16string::npos) continue;
    std::int32_t line = 0;
    if (!TryStrToInt(lines.Names(i), line)) line = 0;
    items_.push_back({line, lines.ValueFromIndex(i)});
  }
}

void TFavoriteList::Save(TMemIniFile& ini) const {
  ini.EraseSection(kSection);
  for (const TFavorite& item : items_) ini.WriteString(kSection, IntToStr(item.line), item.text);
}

std::u16string TFavoriteList::SelectedText() const {
  return hasSelection() ? items_[std::size_t(selected_)].text : std::u16string();
}

void TFavoriteList::Pick(int index, std::u16string_view editText) {
  // The text goes into the item being left before the selection changes, so the edit lands in the
  // right item.
  StoreEdit(editText);
  selected_ = index >= 0 && index < Count() ? index : -1;
}

void TFavoriteList::StoreEdit(std::u16string_view editText) {
  if (hasSelection()) items_[std::size_t(selected_)].text = editText;
}

void TFavoriteList::DeleteSelected() {
  if (!hasSelection()) return;
  items_.erase(items_.begin() + selected_);
  // Deleting index 2 of three items leaves two and selects index 1; deleting the only item leaves
  // -1.
  selected_ = std::min(selected_, Count() - 1);
}

void TFavoriteList::MoveUp() {
  if (!hasSelection() || selected_ < 1) return;
  std::swap(items_[std::size_t(selected_)], items_[std::size_t(selected_ - 1)]);
  --selected_;
}

void TFavoriteList::MoveDown() {
  if (!hasSelection() || selected_ + 1 >= Count()) return;
  std::swap(items_[std::size_t(selected_)], items_[std::size_t(selected_ + 1)]);
  ++selected_;
}

}  // namespace sorvane
