#pragma once
// The search panels of a book window: one above each page of the left pane, over the page's contents tree
// or result list. A panel reads the query, runs its kind of search through its scheme and hands the outcome
// to the window (TSearchPanelHost::SearchFinished), which reports it. The panels reach their window only
// through app/search/searchpanelhost.h; what they decide without widgets is in app/search/searchpanelrules.h.
//
// Every panel but the key panel reads the window's shared search box; the window runs the active panel's
// search when the box changes. The panel records when its search started, so that the window can tell how
// long it took.

#include <QWidget>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/search/searchpanelrules.h"

class QComboBox;
class QLabel;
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

  // The scheme the panel searches by, set by the window when it makes the panel.
  TTreeScheme* scheme() const { return scheme_; }
  void setScheme(TTreeScheme* scheme) { scheme_ = scheme; }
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
  TTreeScheme* scheme_ = nullptr;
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

 private:
  void sbDistanceChange(int position);
  void editDistanceChange(const QString& text);

  QPushButton* btnroot = nullptr;
  QLineEdit* editDistance = nullptr;
  QLineEdit* lbldistance = nullptr;
  QScrollBar* sbDistance = nullptr;
};

// The match types of a list panel: a drop-down list under its caption's label, as wide as its longest type
// where the pane has the room.
class TMatchTypeGroup : public QWidget {
  Q_OBJECT

 public:
  explicit TMatchTypeGroup(QWidget* parent);

  void setTitle(const QString& title);
  QString title() const;
  // One item per caption. The chosen item keeps its number while there is an item of it; nothing is
  // reported as chosen.
  void setItems(std::span<const std::u16string> captions);
  int count() const;
  // The chosen item's number; -1 for none.
  int itemIndex() const;
  // Chooses an item; nothing is reported as chosen.
  void setItemIndex(int index);
  QComboBox* list() const { return list_; }

 signals:
  // A person chose a type.
  void chosen(int index);

 private:
  QLabel* caption_ = nullptr;
  QComboBox* list_ = nullptr;
};

// A panel that lists the items whose text matches the query: at its start, anywhere, at its end or the
// whole text (match types 0-3). Choosing another type runs the search again.
class TFrmMatchSearch : public TFrmSearch {
  Q_OBJECT

 public:
  // most: the number of match types the panel runs (and shows at most); groupName: its group's name, which
  // names the group's hint.
  TFrmMatchSearch(TSearchPanelHost& host, QComboBox* query, QWidget* parent, std::size_t most,
                  const QString& groupName);

  std::int32_t matchType() const { return matchType_; }
  // A type the panel does not run becomes the nearest one it does.
  void setMatchType(std::int32_t matchType);
  // The group takes the captions "cbmatchtype" and "matchtype" (a comma list) of the language.
  void languagechanged() override;
  const TMatchTypeGroup& matchTypeGroup() const { return *cbMatchType; }

 protected:
  TMatchFlags matchFlags() const { return MatchFlags(matchType_); }

 private:
  void chooseMatchType(int index);

  TMatchTypeGroup* cbMatchType = nullptr;
  std::size_t most_;
  std::int32_t matchType_ = 0;
};

// A dictionary: match types 0-3 list the entries whose headword matches the query; 4 and 5 search the full
// text and list the entries holding hits, in book order or most hits first.
class TfrmDict : public TFrmMatchSearch {
  Q_OBJECT

 public:
  TfrmDict(TSearchPanelHost& host, QComboBox* query, QWidget* parent);

  void editTofindChange() override;
  void replacetofind(std::u16string_view text) override;
  // The text is another word of the query.
  void appendtofind(std::u16string_view text) override;
};

// The topics of a topic table whose names match the query.
class TFrmTopic : public TFrmMatchSearch {
  Q_OBJECT

 public:
  TFrmTopic(TSearchPanelHost& host, QComboBox* query, QWidget* parent);

  void editTofindChange() override;
};

// The Latin tokens of the book that match the query.
class TFrmToken : public TFrmMatchSearch {
  Q_OBJECT

 public:
  TFrmToken(TSearchPanelHost& host, QComboBox* query, QWidget* parent);

  void editTofindChange() override;
  void replacetofind(std::u16string_view text) override;
  void appendtofind(std::u16string_view text) override;
  void rerunsearch() override;
};

// One element by its key: Go (or Enter) shows the element whose key attribute holds the typed text, looking
// from the book part the main viewer shows on. The panel has a key box of its own, with the keys typed.
class TFrmKey : public TFrmSearch {
  Q_OBJECT

 public:
  explicit TFrmKey(TSearchPanelHost& host, QWidget* parent);

  void btnGoClick();

 private:
  QComboBox* editTofind = nullptr;
  QPushButton* btnRoot = nullptr;
  QPushButton* btnGo = nullptr;
};

// The panel of a scheme that has nothing to search.
class TFrmNull : public TFrmSearch {
  Q_OBJECT

 public:
  TFrmNull(TSearchPanelHost& host, QComboBox* query, QWidget* parent);
};

}  // namespace sorvane
