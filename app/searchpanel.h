#pragma once
// The search panels of a book window: one above each page of the left pane, over the page's contents tree
// or result list. A panel reads the query, runs its kind of search through its scheme and hands the outcome
// to the window (TSearchPanelHost::SearchFinished), which reports it. The panels reach their window only
// through app/searchpanelhost.h; what they decide without widgets is in app/searchpanelrules.h.
//
// Every panel but the key panel reads the window's shared search box; the window runs the active panel's
// search when the box changes. The panel records when its search started, so that the window can tell how
// long it took.

#include <QWidget>
#include <chrono>
#include <string_view>

class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace sorvane {

class TSearchPanelHost;
class TSearch;
struct TTreeScheme;

class TFrmSearch : public QWidget {
  Q_OBJECT

 public:
  // query is the box the panel reads; the host (the window) outlives the panel.
  TFrmSearch(TSearchPanelHost& host, QComboBox* query, QWidget* parent);

  // Set by the window when it makes the panel.
  TTreeScheme* scheme = nullptr;
  TSearch* search() const;
  QComboBox* queryBox() const { return query_; }
  std::chrono::steady_clock::time_point startTime() const { return start_; }

  // Runs the search. Every panel's own version calls this one first: it records the start time.
  virtual void editTofindChange();

  // What a viewer asks of the active panel: its text in place of the query or after it, and the same
  // search again. Panels that do not take text from the viewers ignore them.
  virtual void replacetofind(std::u16string_view text);
  virtual void appendtofind(std::u16string_view text);
  virtual void rerunsearch();
  // The language changed: each control's hint is the text named after it.
  virtual void languagechanged();

 protected:
  void setQueryText(std::u16string_view text);

  TSearchPanelHost& host_;
  QComboBox* query_ = nullptr;
  std::chrono::steady_clock::time_point start_{};
};

// A full-text search over the book; the contents tree shows the hits under each node. The distance sets how
// far apart the words of the query may be.
class TfrmFulltext : public TFrmSearch {
  Q_OBJECT

 public:
  static constexpr int kMinDistance = 1;
  static constexpr int kMaxDistance = 99;
  static constexpr int kDefaultDistance = 20;

  TfrmFulltext(TSearchPanelHost& host, QComboBox* query, QWidget* parent);

  void editTofindChange() override;
  void replacetofind(std::u16string_view text) override;
  void appendtofind(std::u16string_view text) override;
  void rerunsearch() override;
  void languagechanged() override;

  QPushButton* btnroot = nullptr;
  QLineEdit* editDistance = nullptr;
  QLineEdit* lbldistance = nullptr;
  QScrollBar* sbDistance = nullptr;

 private:
  void sbDistanceChange(int position);
  void editDistanceChange(const QString& text);
};

// The panel of a scheme that has nothing to search.
class TFrmNull : public TFrmSearch {
  Q_OBJECT

 public:
  TFrmNull(TSearchPanelHost& host, QComboBox* query, QWidget* parent);
};

}  // namespace sorvane
