/*
 * Keeps the refer tabs' records in one vector, with the current tab, the tab left last and, in
 * each record, the tab it was opened from. Changing stores the viewer's place in the current tab
 * before Enter makes another tab current and records where it came from, while AddTab stores the
 * place directly and makes the new tab current. Closing moves the closed records out and then
 * renumbers every stored index so each one still names the same tab or none. The layout heights
 * and the choice of the dictionary scheme are free functions.
 */
#include "app/refer/refertabs.h"

#include <algorithm>

#include "app/search/searchpanelrules.h"

namespace sorvane {

int TReferTabs::AddTab(std::u16string_view caption, const TViewerPlace& place, std::u16string dbCaption) {
  TTabData& added = tabs_.emplace_back();
  added.Caption = std::u16string(caption.substr(0, kMaxCaption));
  // The new tab goes back to whatever was current before it. This is read before current_ is
  // changed below.
  added.PrevIndex = current_;
  added.DbCaption = std::move(dbCaption);
  const int index = count() - 1;
  // The place is saved before current_ moves to the new tab. A place without a book leaves the
  // record's Database null.
  SaveTabState(index, place);
  current_ = index;
  return index;
}

void TReferTabs::SaveTabState(int i, const TViewerPlace& place) {
  if (!valid(i) || !place.book) return;
  TTabData& t = tab(i);
  // The hold changes only when the book does, so saving the same book again keeps its hold. The
  // window's own book gets an empty TBookRef because the window already holds it.
  if (t.Database != place.book) {
    t.Database = place.book;
    t.Hold = place.book == ownBook_ ? TBookRef() : TBookRef::Hold(place.book);
  }
  t.TopLine = place.topLine;
  t.CurrentLine = place.currentLine;
  t.LockFirst = place.lockFirst;
  t.LockLast = place.lockLast;
  t.ShowHits = place.showHits ? 1 : 0;
}

void TReferTabs::Changing(const TViewerPlace& place) {
  if (!valid(current_)) return;
  SaveTabState(current_, place);
  previous_ = current_;
}

void TReferTabs::Enter(int i) {
  if (!valid(i)) return;
  // Re-entering the tab that was just left keeps its old PrevIndex rather than pointing it at
  // itself.
  if (valid(previous_) && previous_ != i) tab(i).PrevIndex = previous_;
  current_ = i;
}

void TReferTabs::Select(int i) {
  if (valid(i)) current_ = i;
}

int TReferTabs::FindJumpTab(const TSorvaneDB* book, std::int32_t topLine) const {
  for (int i = kFixedTabs; i < count(); ++i) {
    const TTabData& t = tab(i);
    if (t.Kind == 0 && t.Database == book && t.TopLine == topLine) return i;
  }
  return -1;
}

int TReferTabs::FindTextTab(std::u16string_view text, const TSorvaneDB* book) const {
  for (int i = kFixedTabs; i < count(); ++i) {
    const TTabData& t = tab(i);
    if (t.Text == text && t.Database == book) return i;
  }
  return -1;
}

void TReferTabs::renumber(int first, int last) {
  const int removed = last - first;
  // Example: after closing [7, 9), removed is 2. Index 9 becomes 7, indexes 7 and 8 become -1, and
  // index 6 stays.
  const auto adjust = [&](int& index) {
    if (index >= last)
      index -= removed;
    else if (index >= first)
      index = -1;
  };
  for (TTabData& t : tabs_) adjust(t.PrevIndex);
  adjust(previous_);
}

TReferTabs::TClosed TReferTabs::CloseTab(int i) {
  if (!closable(i) || !valid(i)) return {};
  return CloseRange(i, i + 1);
}

TReferTabs::TClosed TReferTabs::CloseFrom(int start) {
  start = std::max(start, kFixedTabs);
  if (!valid(start)) return {};
  return CloseRange(start, count());
}

TReferTabs::TClosed TReferTabs::CloseRange(int first, int last) {
  TClosed closed;
  const bool currentClosed = current_ >= first && current_ < last;
  // Read before the records are moved out below, since tab(first) is emptied by the move.
  int next = tab(first).PrevIndex;
  for (int i = first; i < last; ++i) closed.records.push_back(std::move(tab(i)));
  tabs_.erase(tabs_.begin() + first, tabs_.begin() + last);
  renumber(first, last);
  // The current tab survives: it only shifts down if it lay after the closed range.
  if (!currentClosed) {
    if (current_ >= last) current_ -= last - first;
    return closed;
  }
  // Same renumbering as renumber(), applied to this local copy.
  if (next >= last)
    next -= last - first;
  else if (next >= first)
    next = -1;
  // The fallback is the tab just below the range, which is never below 5. If that tab is the
  // hidden dictionary tab, step goes on down. Example: closing current tab 6 opened from a hidden
  // 5 gives 4.
  if (!shown(next)) next = first - 1;
  if (!shown(next)) next = step(next, -1);
  current_ = next;
  previous_ = -1;
  closed.currentChanged = true;
  return closed;
}

int TReferTabs::step(int from, int by) const {
  const int n = count();
  if (n == 0) return -1;
  int at = from;
  for (int tries = 0; tries < n; ++tries) {
    // A negative start enters from the end the step points to. Example: n 8, at 0, by -1 gives
    // ((-1 % 8) + 8) % 8 = 7. At most n tries, so it ends with -1 when no tab is shown.
    at = at < 0 ? (by < 0 ? n - 1 : 0) : ((at + by) % n + n) % n;
    if (shown(at)) return at;
  }
  return -1;
}

int TReferTabs::PrevTab() const {
  return step(current_, -1);
}

int TReferTabs::NextTab() const {
  return step(current_, 1);
}

void TReferTabs::Clear() {
  tabs_.clear();
  ownBook_ = nullptr;
  current_ = previous_ = -1;
}

// ---- The text area's heights ----

int SecondViewerHeight(int saved, int areaHeight) {
  // Example: saved 50, area 600 gives 300. Saved 550, area 600 is cut to 500. Area 150 gives 50,
  // raised to 100 below.
  int height = saved < kMinViewerHeight ? areaHeight / 2 : saved;
  if (areaHeight < height + kMinViewerHeight) height = areaHeight - kMinViewerHeight;
  return std::max(height, kMinViewerHeight);
}

int SplitMainHeight(TSplit split, int areaHeight, int stripHeight) {
  // Where the second viewer starts, and the main viewer ends above the bar between them.
  static constexpr int kSmallShare = 150;
  int top = 0;
  switch (split) {
    case TSplit::Half:
      top = areaHeight / 2;
      break;
    case TSplit::MainLarge:
      top = areaHeight - kSmallShare;
      break;
    case TSplit::MainSmall:
      top = kSmallShare;
      break;
  }
  // Example: Half of 600 with a 6-high bar gives 294. MainLarge in an area of 100 gives 0.
  return std::max(0, top - stripHeight);
}

// ---- The dictionary look-up ----

TSearchScheme* DictionaryScheme(const std::vector<TSchemeEntry>& schemes) {
  // A spec chosen as a dictionary panel wins, whatever its position in the list.
  for (const TSchemeEntry& entry : schemes)
    if (ChooseSearchPanel(entry.spec).kind == TPanelKind::Dict) return entry.scheme;
  return schemes.empty() ? nullptr : schemes.front().scheme;
}

}  // namespace sorvane
