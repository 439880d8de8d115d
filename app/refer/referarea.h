#pragma once
// The text area of a book window: the main viewer above the refer area, which holds the bar between the
// viewers, the second viewer and the refer tab strip below it. The boundary between the viewers can be
// dragged, and three split buttons set it. The bar shows either the tab controls (the second viewer's
// breadcrumb and its book button) or the dictionary controls (the dictionary chooser, the match type and the
// dictionary box), with the tab close buttons and the split buttons.
//
// The area keeps the refer tabs (app/refer/refertabs.h): a tab keeps the second viewer's state when it is
// left and gives it back when it is entered. It looks words up in the dictionary books the desktop lists,
// showing one entry, or the list of entries when several match, in the second viewer. It asks the book window
// for what belongs to the window through TReferHost.

#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/refer/referdesktop.h"
#include "app/refer/refertabs.h"
#include "engine/bookref.h"

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTabBar;

namespace sorvane {

class TSorvaneDB;
class TTextViewer;
struct TTreeScheme;

// What the refer area asks of its book window.
class TReferHost {
 public:
  virtual ~TReferHost() = default;
  // The window's own book; null while it has none.
  virtual TSorvaneDB* Db() const = 0;
  // The scheme of the active search panel, whose search the result tabs show; null without one.
  virtual TTreeScheme* referscheme() const = 0;
  // The text of the window's find box.
  virtual std::u16string findtext() const = 0;
  // The lines of context the second viewer shows around each line it lists.
  virtual std::int32_t excerptlines() const = 0;
  // The active search was run again for a tab: what else shows its hits follows it.
  virtual void searchrerun() = 0;
  // Shows line `line` of book in a main viewer: this window's, or that of the book's own window (opened when
  // there is none).
  virtual void showinwindow(TSorvaneDB& book, std::int32_t line) = 0;
  // The menu of a viewer showing the window's book without a selection.
  virtual QMenu* noselectionpopup() const = 0;
  // The window's menu checks follow its state.
  virtual void updatechecks() = 0;
  // The database button on a tab of the notes: asks, then clears every note of the kind the second viewer
  // lists there (TTextFormatter::kBookmarks .. kTextNotes).
  virtual void askclearnotes(std::uint8_t kind) = 0;
};

class TReferArea : public QWidget {
  Q_OBJECT

 public:
  // desktop (may be null) lists the dictionary books and asks the person's questions.
  TReferArea(TReferHost& host, TReferDesktop* desktop, QWidget* parent);
  ~TReferArea() override;

  // Places the viewers: the main one above, the second one inside the refer area. Once, at creation.
  void setViewers(TTextViewer& main, TTextViewer& second);

  QComboBox* dictionaryBox() const { return dicttofind; }
  QComboBox* matchTypeBox() const { return DictMatchType; }
  QComboBox* dictionaryChooser() const { return cbDict; }
  // The second viewer's breadcrumb label and its book button, which the window hands to the viewer.
  QLabel* breadcrumbLabel() const { return lblparents2; }
  QPushButton* bookButton() const { return btndb; }
  const TReferTabs& tabs() const { return tabs_; }

  // ---- The refer tabs ----
  // The six fixed tabs, each keeping what the second viewer shows now; with a dictionary book the
  // dictionary tab becomes current and looks its box up, otherwise the text notes tab is current.
  void BuildReferTabs();
  // Frees every tab and the dictionary book. The second viewer must have let go of its book first.
  void ClearTabs();
  // The fixed tabs take the language's captions.
  void languagechanged();
  // Adds a tab that keeps what the second viewer shows and makes it current; returns its index.
  int AddTab(std::u16string_view caption);
  // The current tab keeps what the second viewer shows (message 1137, and before another tab is shown).
  void tabReferChanging();
  // Shows tab i as the person's choice of it does: the current tab keeps its state, tab i gives its own
  // back to the second viewer.
  void SelectTab(int i);
  // Message 1136: a jump tab that shows the second viewer's book from `topline` becomes current, else a tab
  // with the caption is added. The refer area is shown when it was hidden.
  void createtab(std::u16string_view caption, std::int32_t topline);
  // A search is about to change what the second viewer shows (its range unlocked, its page filled with
  // other hits): the current tab keeps what it shows now, once for the search (until the result tab shows
  // it, at the latest until the window's next turn of its event loop).
  void keepTabState();
  // The search's result tab shows the search of `query`, from its first hit when the query is new.
  void showSearchResult(std::u16string_view query);
  // A tab for the find box's search over the window's book (the one there is, or a new one) becomes
  // current. mCloneTabClick does it only for a full-text search that has hits.
  void CloneSearchTab();
  void mCloneTabClick();
  // Closes tab i (the current one: -1) when the person opened it; F4.
  void CloseTab(int i = -1);
  // After the person agreed: closes every tab from i (the current one: -1), at least from index 6.
  void CloseTabsFrom(int i = -1);
  // The menu a right click on the strip opens; its items act on menuTab(), the tab it was opened over.
  void setTabMenu(QMenu& menu);
  int menuTab() const { return menuTab_; }
  // The person opened that tab, so it can be closed; it is the result tab and can be cloned.
  bool menuTabClosable() const;
  bool menuTabClonable() const;
  // Ctrl+PageUp / Ctrl+PageDown: the tab before or after the current one, around the ends.
  void PrevReferTab();
  void NextReferTab();
  // A node of the contents tree was selected ([start, end) its range, line the line shown): the result tab
  // follows it, locked to the node's range when lock is set.
  void followNode(std::int32_t start, std::int32_t end, std::int32_t line, bool lock);
  // The database button: the second viewer's top line in a main viewer; on a tab of the notes it asks, then
  // clears every note of that kind.
  void btndbClick();

  // ---- The bar between the viewers ----
  // Message 1135: 1 shows the dictionary controls, 2 the tab controls.
  void setviewer2(std::int32_t which);
  // The dictionary controls in the bar, the dictionary tab current.
  void ShowDictControls();
  // The second viewer's breadcrumb and book button in the bar.
  void ShowTabControls();

  // ---- The dictionary ----
  // Whether there are dictionary books to look words up in.
  bool hasDictionaries() const;
  // Looks the dictionary box's text up in the chosen dictionary, under the dictionary tab: one entry is
  // shown (and kept in a tab of its own), several are listed. A dictionary that cannot be opened is
  // reported and the view stays as it was.
  void dicttofindChange();
  // Find Dictionary: the text into the dictionary box, looked up.
  void FindDictionary(const QString& text);
  // The dictionary book the look-ups opened; null before the first.
  TSorvaneDB* dictionaryBook() const { return dictbook_.get(); }

  // ---- Heights ----
  bool referShown() const;
  // Shows or hides the refer area; shown, the second viewer gets the height saved last, or half of the text
  // area when that is too low to read in.
  void showRefer(bool shown);
  // The second viewer's height as the settings file keeps it: as shown now, or as last shown while hidden.
  int savedHeight() const;
  // The height to give the second viewer when the area is next laid out.
  void setSavedHeight(int height);
  void split(TSplit split);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildBar();
  void buildTabStrip();
  // The second viewer's state, as a tab keeps it.
  TViewerPlace place() const;
  // What tab `t` keeps, given back to the second viewer.
  void RestoreTabState(const TTabData& t);
  // The current tab was entered: its state in the second viewer, its search run again when it differs, the
  // bar and the book button as the tab wants them.
  void tabReferChange();
  // Closing changed the current tab: it is shown; then the closed tabs' books are let go.
  void afterClose(TReferTabs::TClosed closed);
  // The strip shows the tabs as they are: count, captions, the current one, a hidden dictionary tab.
  void syncStrip();
  void tabReferContextPopup(const QPoint& at);
  bool cloneAllowed(bool exactlyFullText) const;
  // The chosen dictionary book in the second viewer; false when there is none or it cannot be opened.
  bool showDictionary();
  // The second viewer's book is the window's own.
  bool showsOwnBook() const;
  // Lays the area out for the saved height once it has its size.
  void applyPendingHeight();
  int barHeight() const;

  TReferHost& host_;
  TReferDesktop* desktop_ = nullptr;
  TReferTabs tabs_;
  TBookRef dictbook_;
  TTextViewer* main_ = nullptr;
  TTextViewer* viewer2_ = nullptr;
  int savedHeight_ = 0;
  bool heightPending_ = true;
  // The tab the strip's menu was opened over.
  int menuTab_ = -1;
  // The current tab has kept its state for the search going on (keepTabState).
  bool tabKept_ = false;

  QSplitter* splitter_ = nullptr;
  QWidget* refer_ = nullptr;
  QWidget* bar_ = nullptr;
  QLabel* lblparents2 = nullptr;
  QPushButton* btndb = nullptr;
  QComboBox* cbDict = nullptr;
  QComboBox* DictMatchType = nullptr;
  QComboBox* dicttofind = nullptr;
  QPushButton* btnclosetab = nullptr;
  QPushButton* btnclosealltab = nullptr;
  QPushButton* btnsplit80 = nullptr;
  QPushButton* btnsplit50 = nullptr;
  QPushButton* btnsplit20 = nullptr;
  QTabBar* tabRefer = nullptr;
  // The strip's menu, the book window's (its items are the action set's).
  QMenu* tabMenu_ = nullptr;
};

}  // namespace sorvane
