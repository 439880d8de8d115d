/*
 * Builds the context page's controls and turns each run button's click into a job for a context
 * run. A click reads the host's search box, checks the input, captures what the job needs by value
 * and hands the job to start(), which takes a run and locks the other run buttons. The run calls
 * back through the private run-host overrides with progress, partial lists and the end. While run_
 * is set, a click on the running button cancels instead of starting. Each click and callback goes
 * through Guarded.
 */
#include "app/search/contextbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app/common/errorguard.h"
#include "app/search/contexthelp.h"
#include "engine/widetext.h"
#include "ui/controls.h"
#include "ui/texts.h"

namespace sorvane {
namespace {

QComboBox* countBox(QWidget* parent, const char* name, int initial) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  // An item's index equals the count it shows, so currentIndex() is read directly as a character
  // count.
  for (const char* n : {"0", "1", "2", "3"}) box->addItem(QString::fromLatin1(n));
  box->setCurrentIndex(initial);
  return box;
}

// A language text, or the English one when the language has none.
QString text(std::u16string_view key, const QString& fallback) {
  const QString found = translated(key);
  // A text equal to qtext(key) is treated as untranslated, and the English fallback is used.
  return found.isEmpty() || found == qtext(key) ? fallback : found;
}

}  // namespace

TContextBar::TContextBar(TContextBarHost& host, QWidget* parent) : QWidget(parent), host_(host) {
  setObjectName(QStringLiteral("contextbar"));
  createControls();
}

TContextBar::~TContextBar() = default;

void TContextBar::createControls() {
  // Default: 0 characters before a hit, 1 after.
  cbprefix = countBox(this, "cbprefix", 0);
  cbsuffix = countBox(this, "cbsuffix", 1);
  btnrun = NamedButton(this, "btnrun", QStringLiteral("Infix"));
  btnfuzzy = NamedButton(this, "btnfuzzy", QStringLiteral("Partial"));
  btnregex = NamedButton(this, "btnregex", QStringLiteral("RegEx"));
  cbsamepart = new QCheckBox(QStringLiteral("="), this);
  cbsamepart->setObjectName(QStringLiteral("cbsamepart"));
  TntButton1 = NamedButton(this, "TntButton1", QStringLiteral("<->"));
  btnhelp = NamedButton(this, "btnhelp", QStringLiteral("Help"));

  connect(btnrun, &QPushButton::clicked, this, [this] { Guarded(this, [this] { btnrunClick(); }); });
  connect(btnregex, &QPushButton::clicked, this, [this] { Guarded(this, [this] { btnregexClick(); }); });
  connect(btnfuzzy, &QPushButton::clicked, this, [this] { Guarded(this, [this] { btnfuzzyClick(); }); });
  connect(TntButton1, &QPushButton::clicked, this, [this] { Guarded(this, [this] { TntButton1Click(); }); });
  connect(btnhelp, &QPushButton::clicked, this, [this] { Guarded(this, [this] { btnhelpClick(); }); });

  auto* counts = new QHBoxLayout;
  counts->addWidget(cbprefix);
  counts->addWidget(cbsuffix);
  counts->addWidget(btnrun);
  auto* parts = new QHBoxLayout;
  parts->addWidget(btnfuzzy);
  parts->addWidget(cbsamepart);
  parts->addWidget(TntButton1);
  auto* more = new QHBoxLayout;
  more->addWidget(btnregex);
  more->addStretch(1);
  more->addWidget(btnhelp);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addLayout(counts);
  layout->addLayout(parts);
  layout->addLayout(more);
}

void TContextBar::btnrunClick() {
  // Only the running button is enabled during a run, so this cancels that run.
  if (running()) return Finish();
  const std::int32_t before = cbprefix->currentIndex();
  const std::int32_t after = cbsuffix->currentIndex();
  const std::u16string query = host_.contextQuery();
  // With both counts 0 there is nothing to take around a hit, so nothing starts.
  if (before + after <= 0 || query.empty()) return;
  const TSearchSettings settings = host_.contextSearchSettings();
  // The job runs after this click has returned, so it gets copies of the counts, query and
  // settings rather than references to the controls.
  start(btnrun, [before, after, query, settings](const TSorvaneDB& book, TWideStringList& results,
                                                 TContextProgress& p) {
    return RunInfixSearch(book, before, after, results, query, p, ContextWorkers(), settings);
  });
}

void TContextBar::btnregexClick() {
  if (running()) return Finish();
  const QString pattern = QString::fromStdU16String(host_.contextQuery());
  if (pattern.isEmpty()) return;
  // Checked here so a bad pattern gives a message and no run starts.
  if (const std::optional<QString> error = RegexError(pattern)) {
    host_.showContextMessage(text(u"badregex", QStringLiteral("Not a regular expression:")) + u' ' + *error);
    return;
  }
  const QRegularExpression expression(pattern);
  start(btnregex, [expression](const TSorvaneDB& book, TWideStringList& results, TContextProgress& p) {
    return RunRegexSearch(book, expression, results, p);
  });
}

void TContextBar::btnfuzzyClick() {
  if (running()) return Finish();
  // The containers are looked up here, from the finder's table on this thread; the run only searches.
  std::vector<TPartialItem> items = PartialItems(host_.contextQuery(), host_.contextComponents());
  // Nothing the finder's table can match means no run.
  if (items.empty()) return;
  const bool sameParts = cbsamepart->isChecked();
  const TSearchSettings settings = host_.contextSearchSettings();
  start(btnfuzzy, [items = std::move(items), sameParts, settings](
                      const TSorvaneDB& book, TWideStringList& results, TContextProgress& p) {
    return RunPartialSearch(book, items, results, sameParts, p, settings);
  });
}

void TContextBar::TntButton1Click() {
  const std::u16string query = host_.contextQuery();
  if (query.empty()) return;
  host_.setContextQuery(SplitLastCharacter(query, host_.contextComponents()));
}

void TContextBar::btnhelpClick() {
  // Made on the stack and destroyed when the modal loop returns.
  Tfrmcontexthelp help(window());
  help.exec();
}

bool TContextBar::start(QPushButton* button, TContextRun::TJob job) {
  const std::filesystem::path book = host_.contextBookFile();
  // Without a book the click does nothing and shows no message.
  if (book.empty()) return false;
  run_ = TContextRun::start(book, std::move(job), *this);
  // TContextRun::start returns null when another window's run holds the slot.
  if (!run_) {
    host_.showContextMessage(
        text(u"contextbusy", QStringLiteral("Another context search is running; cancel it or wait for it.")));
    return false;
  }
  // Empties the page's list (not yet done) before the first partial results arrive.
  host_.showContextResults(TWideStringList(), false);
  runningButton_ = button;
  // Saved before the caption is replaced with progress, so restoreButtons can put it back.
  idleCaption_ = button->text();
  for (QPushButton* other : {btnrun, btnregex, btnfuzzy}) other->setEnabled(other == button);
  button->setText(text(u"cancelsearch", QStringLiteral("Cancel")));
  return true;
}

void TContextBar::Finish() {
  // Only asks the run to stop. The buttons come back in runFinished.
  if (run_) run_->cancel();
}

void TContextBar::restoreButtons() {
  if (runningButton_) runningButton_->setText(idleCaption_);
  for (QPushButton* b : {btnrun, btnregex, btnfuzzy}) b->setEnabled(true);
  runningButton_ = nullptr;
}

void TContextBar::runProgress(const QString& progress) {
  Guarded(this, [&] {
    if (runningButton_) runningButton_->setText(progress);
  });
}

void TContextBar::runResultsSoFar(const TWideStringList& results) {
  Guarded(this, [&] { host_.showContextResults(results, false); });
}

void TContextBar::runFinished(const TWideStringList& results, const TContextOutcome& outcome,
                              const QString& error) {
  Guarded(this, [&] {
    // The run object stays alive until this call returns.
    std::unique_ptr<TContextRun> done = std::move(run_);
    restoreButtons();
    host_.showContextResults(results, true);
    if (!error.isEmpty()) {
      host_.showContextMessage(error);
    } else if (outcome.linesGivenUp > 0) {
      host_.showContextMessage(
          text(u"regexgivenup", QStringLiteral("Lines on which the expression found no end, left out: %1"))
              .arg(outcome.linesGivenUp));
    }
    // Deleted later: this call comes from the run's own posted event.
    done.release()->deleteLater();
  });
}

}  // namespace sorvane
