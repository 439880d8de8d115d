#pragma once
// The left pane of a book window: a page per contents-tree definition of the book, each with its search
// panel over its contents tree (bookwindowcontents.h) or its result grid, then the context page; the find box
// above them with its history and the choice of page. The part is what the panels ask of their window
// (TSearchPanelHost): it runs their searches under the window's guard and reports them. It reaches the rest
// of the window through TBookWindowCore.

#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "app/search/searchpanelhost.h"

class QComboBox;
class QLabel;
class QTabWidget;
class QTreeView;
class QWidget;

namespace sorvane {

class TBookWindowCore;
class TContentsModel;
class TMemIniFile;
class TReferArea;
class TResultGrid;
class TResultLists;
class TSearchScheme;
class TBookWindowHost;
struct TBookViewSettings;
struct TTreeScheme;

// The widgets of the window the left pane works with; the window makes them and owns them.
struct TSearchPaneWidgets {
  QComboBox& typeBox;
  QComboBox& findBox;
  QComboBox& dictionaryBox;
  QTabWidget& pages;
  QLabel& status;
  TReferArea& refer;
};

class TBookWindowSearch final : public TSearchPanelHost {
 public:
  static constexpr int kMaxPages = 16;

  // widget: the window, whose caption tells a search's outcome and under whose guard the searches run.
  // desktop (may be null) has the character finder whose component table the context page reads.
  TBookWindowSearch(TBookWindowCore& window, QWidget& widget, const TSearchPaneWidgets& widgets,
                    TResultLists& lists, TBookWindowHost* desktop);

  // The pages of the book the window opened, with the find box's history from its settings file, their
  // grids in the size the settings give.
  void BuildPages(const TBookViewSettings& settings);
  // The type box lists the pages, and the page the settings keep becomes the active one.
  void ShowPage(const TBookViewSettings& settings);
  // The pages go with the book: no page becomes the active one on the way.
  void FreePages();
  // The panels' match types and the find boxes' histories go to the book's settings file.
  void WriteSettings(TMemIniFile& ini) const;
  // The settings the pane holds: the active page and the face of its tree or grid.
  void CollectSettings(TBookViewSettings& settings) const;
  // The panels take the language's texts.
  void LanguageChanged();

  // The search panel for the scheme on the 1-based page number, named after the page; a scheme without a
  // spec gets a hidden one.
  TFrmSearch* CreateSearchPanel(TTreeScheme& scheme, QWidget* page, std::int32_t pageNumber);
  // The panel of the active page, or null when it has none.
  TFrmSearch* ActivePanel() const override;
  // The result lists of the pages' grids.
  TResultLists& ResultLists() const { return lists_; }
  // The active left-pane page's contents tree, its model, or its result grid; null when it has none.
  QTreeView* ActiveTree() const;
  TContentsModel* ActiveTreeModel() const;
  TResultGrid* ActiveGrid() const;
  // The search whose hits both viewers mark and filter: the scheme of the active page.
  void SetActiveScheme(TSearchScheme* scheme);
  // Ctrl+Tab and Ctrl+Shift+Tab: the next or the previous page, round the ends.
  void SelectPage(int step);

  // A text to search the book for at once: it goes into the find box and the active panel runs it.
  void SetFindText(const QString& text);
  const QString& FindText() const { return findText_; }
  // The find box with the main viewer's selection (at most 20 characters) in it, searched at once.
  void GoToFind();
  // Enter in a find box: its text goes to the top of the box's history.
  void AddFindHistory(QComboBox* box);
  // Enter in the find box and a text handed over for it: the search gets a refer tab of its own.
  void CloneSearch();
  // A text a viewer hands over for the active panel's search: in place of the search text, or appended.
  void ReplaceFindText(std::u16string_view text);
  void AppendFindText(std::u16string_view text);

  // Reports a search of the active panel: the outcome in StatusText, the time it took and the outcome in the
  // caption; the contents tree counts its hits again. resetRows is for the result lists.
  void SearchFinished(bool resetRows) override;
  // Runs a panel's search; a book that cannot be read is reported.
  void RunSearch(const std::function<void()>& run) override;
  // The outcome of the last search of the active panel.
  const QString& StatusText() const { return statusText_; }

  // Top of the tree: its top level closed, the viewers free of their ranges, the main viewer at the start.
  void ResetView() override;

  // Writes the active page's contents tree, every node expanded, to file under a header naming the search;
  // nothing when the page has no tree. Throws EEngineError when the file cannot be written.
  void ExportTree(const std::filesystem::path& file);
  // Writes the active page's result grid as it shows it (its header and its visible columns) under a header
  // naming the search; nothing when the page has no grid. Throws EEngineError when the file cannot be
  // written.
  void ExportGrid(const std::filesystem::path& file);
  // The export of the result list: the active page's contents tree (then the tree goes back to its top) or
  // its result grid.
  void ExportResultList(const std::filesystem::path& file);

  // The result grids' text size: with "Small Tree Font" three quarters of the main viewer's font size, else
  // that size; never below 9. The font-size commands apply it too.
  void ApplyGridFontSize();
  // "Small Tree Font": flips it and applies it.
  void mSmallTreeFontClick();
  bool SmallTreeFont() const { return smallTreeFont_; }
  std::int32_t GridFontSize() const { return gridFontSize_; }
  // The context page's panel, shown or hidden.
  void ShowContextPanel(bool shown);
  bool ContextPanelShown() const;

 private:
  // ---- What the search panels ask (the others are public above) ----
  TSorvaneDB* Db() const override;
  void UnlockViewer2() override;
  std::int32_t MainAncestor() const override;
  void GoDocNode(std::int32_t ref) override;
  void RefreshMainViewer() override;
  void SetResultCount(const TFrmSearch& panel, std::int32_t count) override;
  void ShowFirstResult(const TFrmSearch& panel) override;
  const TComponentTable* ComponentTable() const override;
  void ShowStatus(const QString& text) override;

  // The page whose panel it is; -1 for none.
  int panelPage(const TFrmSearch& panel) const;
  // The page's result grid, or null when the page shows a tree.
  TResultGrid* gridOf(int page) const;
  // The page's grid, the list it shows by the kind of its scheme, and the context page.
  TResultGrid* createGrid(QWidget* page, bool withHeader);
  void createResultGrid(TTreeScheme& scheme, QWidget* page, int index);
  void createContextPage();
  void readFindHistories();
  void pageChanged(int index);
  void runFindBox();

  TBookWindowCore& window_;
  QWidget& widget_;
  TSearchPaneWidgets widgets_;
  TResultLists& lists_;
  TBookWindowHost* desktop_;
  std::array<QWidget*, kMaxPages> pageContents_{};
  std::array<TFrmSearch*, kMaxPages> pagePanels_{};
  // The context page's panel; gone with the pages.
  QPointer<QWidget> contextPanel_;
  // The face of the trees and grids (the book's "treefont") and the size the book keeps for them.
  QString treeFont_;
  std::int32_t treeFontSize_ = 9;
  // The grids' text size, at least 9.
  std::int32_t gridFontSize_ = 9;
  // "Small Tree Font": the grids' text three quarters of the main viewer's.
  bool smallTreeFont_ = false;
  bool findHistoryChanged_ = false;
  QString statusText_;
  QString findText_;
};

}  // namespace sorvane
