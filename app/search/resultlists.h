#pragma once
// The result grids of a book window's pages: a token list under a token panel, a topic list under a topic
// panel, a table of hits per range under a panel whose scheme counts by ranges, and the context page's word
// table. The window makes the grids through this unit; what a choice in a grid does happens here, and what
// it needs of the window it asks through TResultListHost.
//
// Choosing a row:
// - token: the token is searched; both viewers go to its first hit;
// - topic: the topic's places become the hits of the scheme's search; the main viewer goes to the first;
// - range: the main viewer goes to the range (locked to it with auto lock) and on to its first hit; the
//   second viewer follows while it shows the book; the breadcrumb shows the range's caption. A choice made
//   while the window itself moves the contents tree is ignored;
// - context: the word is searched with the page's scheme.
// A press on the header of the range table orders the list by that column, and again the other way round.

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace sorvane {

class TFrmContext;
class TFrmSearch;
class TResultGrid;
class TResultModel;
class TSorvaneDB;
class TTextViewer;
class TWideStringList;
struct TTreeScheme;

class TResultListHost {
 public:
  virtual ~TResultListHost() = default;
  // The book the window shows; null without one.
  virtual TSorvaneDB* listBook() const = 0;
  virtual TTextViewer& mainViewer() = 0;
  virtual TTextViewer& secondViewer() = 0;
  // True while the window itself moves the contents tree.
  virtual bool navigationBusy() const = 0;
  // The main viewer is locked to the range it is sent to.
  virtual bool autoLockRange() const = 0;
  // The breadcrumb over the main viewer, and the word count of the View menu.
  virtual void showRangeCaption(const QString& caption) = 0;
  virtual void showWordCount(std::int32_t words, std::int32_t from) = 0;
  // Reports the active panel's search (the window's search outcome).
  virtual void SearchFinished(bool resetRows) = 0;
  // Runs a panel's search under the window's guard.
  virtual void RunSearch(const std::function<void()>& run) = 0;
};

class TResultLists : public QObject {
  Q_OBJECT

 public:
  enum class TKind { Token, Topic, Scope, Context };

  explicit TResultLists(TResultListHost& host, QObject* parent = nullptr);

  // A grid on the page in the given face and size. With a header it has two columns and a header row;
  // without, one column as wide as the grid.
  TResultGrid* CreateGrid(QWidget* page, bool withHeader, const QString& face, int points);
  // Wiring a grid: its model over the scheme's results, the first list (everything the empty query
  // matches) and what a choice in it does.
  void HookTokenGrid(TResultGrid& grid, TTreeScheme& scheme);
  void HookTopicGrid(TResultGrid& grid, TTreeScheme& scheme);
  // The range table has 2 + the scheme's "o" columns; the count column is hidden unless the scheme counts
  // every hit ("*"). A press on its header runs the panel's search again (when the page has a panel).
  void HookScopeGrid(TResultGrid& grid, TTreeScheme& scheme, TFrmSearch* panel);
  void HookContextGrid(TResultGrid& grid, TFrmContext& panel);
  // Forgets every grid (the pages go).
  void clear();

  // The grid's rows follow its list after a search: with resetRows, or when their number changed, the rows
  // are taken again and the first becomes the current one; otherwise they are drawn again.
  void ResultsChanged(TResultGrid& grid, bool resetRows);
  // The first result of the grid chosen, as a click on it does; nothing without results.
  void ShowFirstResult(TResultGrid& grid);
  // The size of every grid's text.
  void setGridFontSize(int points);
  // Script conversion of the range captions, of the tables made so far and those made later.
  void setConversionMode(std::int32_t mode);
  // Appends the grid's lines as exported (its visible columns, its header when shown); false for a grid
  // this unit did not make.
  bool ExportLines(const TResultGrid& grid, TWideStringList& lines) const;

  // What a choice does, by kind (row 0 is the first result).
  void listClick_token(TResultGrid& grid, int row);
  void listClick_topic(TResultGrid& grid, int row);
  void listClick_scope(TResultGrid& grid, int row);
  void listClick_context(TResultGrid& grid, int row);
  // A press on the range table's header.
  void listboxMouseDown_scope(TResultGrid& grid, int column);

 private:
  struct TEntry {
    QPointer<TResultGrid> grid;
    TKind kind = TKind::Token;
    TTreeScheme* scheme = nullptr;
    QPointer<TFrmSearch> panel;
    TResultModel* model = nullptr;  // the grid's child
  };

  TEntry* entryOf(const QWidget* grid);
  const TEntry* entryOf(const QWidget* grid) const;
  TEntry& add(TResultGrid& grid, TKind kind, TTreeScheme* scheme, TFrmSearch* panel, TResultModel* model);
  void choose(TResultGrid& grid, int row);
  // Both viewers go to the line before L (the second only while it shows the book), unlocked.
  void showLine(std::int32_t line, bool both);

  TResultListHost& host_;
  std::vector<TEntry> entries_;
  int gridFontSize_ = 9;
  std::int32_t convMode_ = 0;
};

}  // namespace sorvane
