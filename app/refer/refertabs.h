#pragma once
// The refer tabs of a book window, apart from their widgets. Each tab is a saved view of the second viewer:
// the book it shows, its top and current lines, its locked range, which lines it lists (every line, the
// search's hits or one kind of note) and whether it marks the search's hits. Six tabs are made with the
// window and never closed: the results (0), the bookmarks, markers, user links and text notes (1 to 4) and
// the dictionary (5). The dictionary tab keeps its place when there is no dictionary book, hidden and
// skipped, so a tab the person opened is never taken for it. Tabs from index 6 on are opened by cloning a
// search, by the dictionary and by jumps, and can be closed.
//
// A tab holds the book it shows (engine/bookref.h) when that is not the window's own: a book reached through
// a link or the dictionary stays open for as long as a tab can go back to it.
//
// Also here: the heights the text area gives the second viewer, and the scheme a dictionary book is looked up
// by.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bookref.h"

namespace sorvane {

class TSearchScheme;
class TSorvaneDB;

// What the second viewer shows, as a tab keeps it. lockLast -1: the range is not locked.
struct TViewerPlace {
  TSorvaneDB* book = nullptr;
  std::int32_t topLine = 0;
  std::int32_t currentLine = 0;
  std::int32_t lockFirst = 0;
  std::int32_t lockLast = -1;
  bool showHits = false;
};

struct TTabData {
  TSorvaneDB* Database = nullptr;  // the book the second viewer shows
  TBookRef Hold;                   // a hold on it, unless it is the window's own book
  std::int32_t TopLine = 0;
  std::int32_t CurrentLine = 0;
  std::int32_t LockFirst = 0;
  std::int32_t LockLast = -1;   // -1: not locked
  std::int32_t PrevIndex = -1;  // the tab that was current before this one was opened or last entered
  std::uint8_t Kind = 0;  // the lines listed: 0 all, 1 hits, 2 bookmarks, 3 markers, 4 user links, 5 notes
  std::uint8_t ShowHits = 0;  // 1: the search's hits are marked
  std::u16string Text;        // the query of a result or dictionary tab
  std::u16string DbCaption;   // the database button's caption while the tab is current
  std::u16string Caption;     // the tab's own caption
};

class TReferTabs {
 public:
  static constexpr int kResultTab = 0;
  static constexpr int kDictionaryTab = 5;
  static constexpr int kFixedTabs = 6;
  static constexpr std::size_t kMaxCaption = 30;

  int count() const { return int(tabs_.size()); }
  // The current tab, -1 when there is none.
  int current() const { return current_; }
  // The tab left last.
  int previous() const { return previous_; }
  bool valid(int i) const { return i >= 0 && i < count(); }
  // REQUIRES valid(i).
  TTabData& tab(int i) { return tabs_[std::size_t(i)]; }
  const TTabData& tab(int i) const { return tabs_[std::size_t(i)]; }
  static bool closable(int i) { return i >= kFixedTabs; }

  // The window's own book, held by the window for longer than the tabs: the tabs need no hold on it.
  void setOwnBook(TSorvaneDB* book) { ownBook_ = book; }

  // Without a dictionary book the dictionary tab is hidden: never entered by switching.
  void setDictionaryShown(bool shown) { dictionaryShown_ = shown; }
  bool dictionaryShown() const { return dictionaryShown_; }
  // Whether tab i is offered to the person.
  bool shown(int i) const { return valid(i) && (i != kDictionaryTab || dictionaryShown_); }

  // Appends a tab that keeps `place`, captioned with the first kMaxCaption characters of caption, opened
  // from the current tab, and makes it current (the viewer shows it already). Returns its index.
  int AddTab(std::u16string_view caption, const TViewerPlace& place, std::u16string dbCaption);
  // Tab i keeps what the viewer shows; a place without a book leaves the tab as it was.
  void SaveTabState(int i, const TViewerPlace& place);
  // The current tab is about to be left: it keeps `place`, and becomes the previous tab.
  void Changing(const TViewerPlace& place);
  // Tab i becomes current as the person chose it (after Changing): it remembers the tab left.
  void Enter(int i);
  // Tab i becomes current as what the viewer shows already; nothing is kept or remembered.
  void Select(int i);

  // A jump tab (opened from index 6 on, listing every line) that shows `book` from `topLine`; -1 when none.
  int FindJumpTab(const TSorvaneDB* book, std::int32_t topLine) const;
  // The first tab from index 6 on with this text over this book; -1 when none.
  int FindTextTab(std::u16string_view text, const TSorvaneDB* book) const;

  // What closing did: the records of the closed tabs (still holding their books, so that the viewer can
  // leave them first), and whether the current tab changed, so that the caller shows the new one.
  struct TClosed {
    std::vector<TTabData> records;
    bool currentChanged = false;
  };
  // Closes tab i when it is one the person opened; fixed tabs stay. Closing the current tab makes the tab
  // it was opened from current (the one below it when that one is gone); closing another leaves the
  // current tab current.
  TClosed CloseTab(int i);
  // Closes every tab from `start` (at least 6) to the last. When the current tab is among them, the tab the
  // first closed one was opened from becomes current, or the one below `start` when that one is gone.
  TClosed CloseFrom(int start);

  // The tab before and after the current one, around the ends, past a hidden dictionary tab; -1 when there
  // are no tabs.
  int PrevTab() const;
  int NextTab() const;

  // Frees every tab.
  void Clear();

 private:
  // After tabs [first, last) were taken out: the indexes that named them name nothing, those after them
  // move down.
  void renumber(int first, int last);
  // Closes tabs [first, last), REQUIRES 6 <= first < last <= count().
  TClosed CloseRange(int first, int last);
  // The next tab offered `by` steps from `from` (-1: from outside the ends), around the ends.
  int step(int from, int by) const;

  std::vector<TTabData> tabs_;
  int current_ = -1;
  int previous_ = -1;
  bool dictionaryShown_ = true;
  TSorvaneDB* ownBook_ = nullptr;
};

// ---- The text area's heights ----

// The least height either viewer is given when the area is laid out.
inline constexpr int kMinViewerHeight = 100;
// The second viewer's height in a text area of `areaHeight` (both viewers and what lies between them) for
// the height saved last: a saved height too low to read in (a viewer saved while hidden among them) gives
// half of the area; the main viewer keeps kMinViewerHeight, and the second never has less either.
int SecondViewerHeight(int saved, int areaHeight);

// The split buttons: the main viewer's share of the area.
enum class TSplit { Half, MainLarge, MainSmall };
// The main viewer's height for a split of an area `areaHeight` high whose bar between the viewers is
// `stripHeight` high; never below 0.
int SplitMainHeight(TSplit split, int areaHeight, int stripHeight);

// ---- The dictionary look-up ----

// The scheme a dictionary book is looked up by: its first dictionary ("$") scheme, else its first scheme;
// null for a book without one. `schemes` are the book's schemes in order, with their specs.
struct TSchemeEntry {
  TSearchScheme* scheme = nullptr;
  std::u16string_view spec;
};
TSearchScheme* DictionaryScheme(const std::vector<TSchemeEntry>& schemes);

}  // namespace sorvane
