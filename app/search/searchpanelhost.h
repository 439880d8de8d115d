#pragma once
// What a search panel asks of the book window that owns it. The book window's left pane implements it; every
// call is synchronous. A panel knows its window only through it, so a panel is tested with a recording host
// and no desktop.

#include <QString>
#include <cstdint>
#include <functional>

namespace sorvane {

class TComponentTable;
class TFrmSearch;
class TSorvaneDB;

class TSearchPanelHost {
 public:
  virtual ~TSearchPanelHost() = default;

  // The book the panels search; null before a book is open and after the window let it go.
  virtual TSorvaneDB* Db() const = 0;
  // Runs a panel's search under the window's guard: an error (a book that cannot be read) is reported and
  // goes no further.
  virtual void RunSearch(const std::function<void()>& run) = 0;
  // Reports the active panel's search: its outcome, the time it took, the hits in the tree or the result
  // rows (resetRows: the rows of the page's result list follow the new result).
  virtual void SearchFinished(bool resetRows) = 0;
  // The contents tree back at its top level, the viewers free of their ranges.
  virtual void ResetView() = 0;
  // The second viewer lets go of the range it is locked to.
  virtual void UnlockViewer2() = 0;
  // The panel of the active page, or null.
  virtual TFrmSearch* ActivePanel() const = 0;

  // The outermost ancestor of the main viewer's page (the first of its breadcrumb): a tag reference, 0 when
  // the page has none. A key is looked for from there on.
  virtual std::int32_t MainAncestor() const = 0;
  // The main viewer shows the occurrence `ref`.
  virtual void GoDocNode(std::int32_t ref) = 0;
  // The main viewer fills its page again (the hits it marks changed).
  virtual void RefreshMainViewer() = 0;
  // The panel's page lists `count` results; its result list takes as many rows.
  virtual void SetResultCount(const TFrmSearch& panel, std::int32_t count) = 0;
  // The first result of the panel's page is shown: selected in its list and opened in the main viewer.
  virtual void ShowFirstResult(const TFrmSearch& panel) = 0;
  // The character finder's component table, null without one (the context page looks parts up in it).
  virtual const TComponentTable* ComponentTable() const { return nullptr; }
  // A message in the window's status line.
  virtual void ShowStatus(const QString& text) { (void)text; }
};

}  // namespace sorvane
