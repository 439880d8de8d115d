#pragma once
// The popup menus of a book window and the View menu's items of the book's own: the selection menu with
// the look-ups of the interface language, the menu without a selection with the ancestors of the page, the
// refer tabs' and the back-links' menus, the word count of the chosen range and the breadcrumb. The action
// set fills the fixed items; this part makes the menus, the items that change with the page and the
// language, and what they do. It reaches the rest of the window through TBookWindowCore.

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QUrl;
class QWidget;

namespace sorvane {

class TBookWindowCore;
class TDialogs;
class TEditorItem;
class TProgramSettings;

class TBookWindowMenus final {
 public:
  static constexpr int kMaxLookupEntries = 10;

  // widget: the window, parent of the menus and their items and under whose guard they run. dialogs (may be
  // null) tell when the outside editor cannot be started; program (may be null) names the outside editor.
  TBookWindowMenus(TBookWindowCore& window, QWidget& widget, TDialogs* dialogs,
                   const TProgramSettings* program);

  QMenu& SelectionPopup() const { return selection_; }
  QMenu& NoSelectionPopup() const { return noSelection_; }
  QMenu& TabsPopup() const { return tabs_; }
  QMenu& BacklinkPopup() const { return backlinks_; }
  // The View menu's word count and breadcrumb items.
  QAction& WordCountItem() const { return wordCount_; }
  QAction& ParentsItem() const { return parents_; }
  // The action set has filled the menus: the items of the menu without a selection so far stay, the
  // ancestors follow them; editor (may be null) is the item that opens the outside editor. Called once.
  void FixedItemsFilled(QAction* editor);

  // The word count of the View menu: a range's length and where it starts.
  void ShowWordCount(std::int32_t words, std::int32_t from);
  // Rebuilds the ancestor items of a popup menu: one per ancestor of the focused viewer's page, then one
  // that selects the page's tree node.
  void CreateparentMenuitems(QMenu& menu);
  // The popup item that opens the passage's source file in the outside editor (app/bookwindow/editoritem.h).
  TEditorItem* editorItem() const { return editorItem_; }
  void mIkwClick();

  // The selection menu's look-ups: those of the current language, made again when it changes.
  void AddLookupEntries();
  // Lookup entry `index` of the selection menu opened for the main viewer's selection.
  void LookupClick(int index);
  // How a lookup address is opened (the desktop's opener unless replaced).
  void setUrlOpener(std::function<void(const QUrl&)> open) { urlopener_ = std::move(open); }
  // The address of lookup entry `index` of the current language ("$_;" stands for the selection); empty
  // when there is none.
  const QString& LookupUrl(int index) const { return lookupUrls_.at(std::size_t(index)); }
  void setLookupUrl(int index, const QString& url) { lookupUrls_.at(std::size_t(index)) = url; }

 private:
  // The main viewer goes to the ancestor; the breadcrumb selects the page's node in the contents tree.
  void goParent(std::int32_t ref);
  void menuparentsClick();

  TBookWindowCore& window_;
  QWidget& widget_;
  TDialogs* dialogs_;
  const TProgramSettings* program_;
  // Children of the window.
  QMenu& selection_;
  QMenu& noSelection_;
  QMenu& tabs_;
  QMenu& backlinks_;
  QAction& wordCount_;
  QAction& parents_;
  TEditorItem* editorItem_ = nullptr;
  // The fixed items of the menu without a selection; the ancestor items follow them.
  int fixedNoSelectionItems_ = 0;
  std::function<void(const QUrl&)> urlopener_;
  std::array<QString, kMaxLookupEntries> lookupUrls_;
  // The selection popup's look-ups of the current language.
  std::vector<QAction*> lookupItems_;
};

}  // namespace sorvane
