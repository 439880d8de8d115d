#pragma once
// The controls of the context page ("詞形") and their runs: how many characters Infix takes before and after
// a hit (cbprefix, cbsuffix), the runs Infix (btnrun), Partial (btnfuzzy) and RegEx (btnregex), "=" (Partial
// keeps only words whose characters have the same other parts), "<->" (the search box's last character split
// into its parts) and Help. The searches themselves are app/search/contextsearch.h; a run goes on a thread of
// its own (app/search/contextrun.h).
//
// While a run goes its button shows the progress ("%.2d%%") and cancels the run when pressed; the two other
// run buttons are disabled. Finish gives the three buttons back. The words found go to the page through
// the host: what a Partial run found so far every 1024 steps, then the whole list. An invalid expression, a
// second run while another window's goes, a book that cannot be read and lines given up are told through the
// host as messages; no exception leaves a click. Destroying the bar (its window closes) cancels its run.

#include <QString>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/search/contextrun.h"
#include "engine/phrase.h"
#include "engine/widestrings.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace sorvane {

class TComponentTable;

class TContextBarHost {
 public:
  virtual ~TContextBarHost() = default;
  // The file of the book the window shows; empty without one.
  virtual std::filesystem::path contextBookFile() const = 0;
  // The window's search box.
  virtual std::u16string contextQuery() const = 0;
  // Puts the text into the search box, focused, the caret at its end with nothing selected.
  virtual void setContextQuery(std::u16string_view text) = 0;
  // The character finder's component table; null without one.
  virtual const TComponentTable* contextComponents() const = 0;
  // The settings the page's searches go by (the window's).
  virtual TSearchSettings contextSearchSettings() const = 0;
  // The words to show (each with its count as the object); done is false while a run still goes.
  virtual void showContextResults(const TWideStringList& results, bool done) = 0;
  // A message for the person (the status of the page).
  virtual void showContextMessage(const QString& text) = 0;
};

class TContextBar : public QWidget, private TContextRunHost {
  Q_OBJECT

 public:
  TContextBar(TContextBarHost& host, QWidget* parent = nullptr);
  ~TContextBar() override;

  void btnrunClick();
  void btnregexClick();
  void btnfuzzyClick();
  // "<->".
  void TntButton1Click();
  void btnhelpClick();
  // Cancels the run, if any; the buttons come back when the run has stopped.
  void Finish();

  bool running() const { return run_ != nullptr; }

 private:
  void createControls();
  // Starts a run whose progress shows on button; false when another run goes.
  bool start(QPushButton* button, TContextRun::TJob job);
  void restoreButtons();

  void runProgress(const QString& text) override;
  void runResultsSoFar(const TWideStringList& results) override;
  void runFinished(const TWideStringList& results, const TContextOutcome& outcome,
                   const QString& error) override;

  TContextBarHost& host_;
  std::unique_ptr<TContextRun> run_;
  QPushButton* runningButton_ = nullptr;
  // The running button's caption before the run (the language's).
  QString idleCaption_;

  QComboBox* cbprefix = nullptr;
  QComboBox* cbsuffix = nullptr;
  QPushButton* btnrun = nullptr;
  QPushButton* btnfuzzy = nullptr;
  QPushButton* btnregex = nullptr;
  QCheckBox* cbsamepart = nullptr;
  QPushButton* TntButton1 = nullptr;
  QPushButton* btnhelp = nullptr;
};

}  // namespace sorvane
