/*
 * Runs the main window. The constructor builds the controls and the menu, loads the languages and
 * settings, and scans the program folder into books_. TBookListModel shows books_ by reference, so
 * every change to books_ is followed by refreshList. A search over all books runs as a job on
 * searchRunner_: SearchAll keeps the paths in searchFiles_, followSearch posts snapshots to the
 * window, and searchEnded merges the results and sorts by hits. Closing either hides the window or
 * queues endRun, which waits for nested loops before handing the end to the desktop.
 */
#include "app/mainwindow/mainwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>
#include <stop_token>
#include <system_error>
#include <utility>

#include "app/bookwindow/bookwindow.h"
#include "app/common/booklink.h"
#include "app/common/dialogs.h"
#include "app/common/nestedloops.h"
#include "app/common/pathtext.h"
#include "app/mainwindow/aboutwindow.h"
#include "app/mainwindow/booklist.h"
#include "app/mainwindow/booklistmodel.h"
#include "app/mainwindow/booklogo.h"
#include "app/mainwindow/generateepub.h"
#include "app/mainwindow/mainwindowhost.h"
#include "app/update/updatecheck.h"
#include "engine/errors.h"
#include "engine/multilingual.h"
#include "engine/settings.h"
#include "engine/vdbpool.h"
#include "engine/widetext.h"
#include "render/ccgdll.h"
#include "ui/clipboard.h"
#include "ui/controls.h"
#include "ui/formplacement.h"
#include "ui/formtranslation.h"
#include "ui/texts.h"

namespace sorvane {
namespace {

// Milliseconds between clipboard polls by Timer1; SetClipboardWatch starts and stops the timer.
constexpr int kClipboardPollMs = 500;
// How often the search over all books shows its progress in the list.
constexpr std::chrono::milliseconds kSearchProgress{30};
// How often the end looks whether the loops of the boxes it ended have left the stack.
constexpr std::chrono::milliseconds kUnwindPoll{10};
// Starting width of each list column, applied in createControls.
constexpr std::array<int, kBookListColumns> kColumnWidths = {28, 69, 170, 84, 85, 65};

// Adds a menu action named by the Latin-1 name, so the translations can find it, and returns it
// for connecting.
QAction* menuItem(QMenu* menu, const char* name, const QString& text) {
  QAction* item = menu->addAction(text);
  item->setObjectName(QString::fromLatin1(name));
  return item;
}

}  // namespace

// The default counter goes through shelf_, so books stay open between searches until rescan clears
// the shelf; SetHitCounter can replace it.
TfrmMain::TfrmMain(TMainWindowHost& desktop, TDialogs& dialogs, QStringList commandLine,
                   std::filesystem::path startFolder)
    : desktop_(desktop),
      dialogs_(dialogs),
      commandLine_(std::move(commandLine)),
      startFolder_(std::move(startFolder)),
      hitCounter_(
          [this](const std::filesystem::path& file, std::u16string_view query,
                 const TSearchSettings& settings) { return shelf_.CountBookHits(file, query, settings); }) {
  setObjectName(QStringLiteral("frmMain"));
  setAcceptDrops(true);
  clipboardreader_ = ClipboardWideText;
  createControls();
  // createMenu must run before BuildLanguageMenu below, which fills mLanguage.
  createMenu();

  const TProgramSettings& program = desktop_.Settings();
  const TMemIniFile& settings = *program.SettingsIni();
  const std::u16string saved = settings.ReadString(u"option", u"language", u"lang_en.ini");
  // LoadLanguages must run before the menu is built, since BuildLanguageMenu walks LanguageCount
  // and LanguageName.
  LoadLanguages(saved, program.ProgramFolder(), program.ProgramFolder());
  BuildLanguageMenu(saved);
  TranslateForm(*this);

  // The saved order is read before the scan, so the first list already shows it.
  sortType_ = settings.ReadInteger(u"frmMain", u"sorttype", 0);
  BookFolder = program.ProgramFolder();
  totalSize_ = scandatabases(BookFolder, true, books_);
  SortBooks(books_, sortType_);
  refreshList();

  // Until a book is selected, Image1 shows the program logo held by the hidden label.
  Image1->setPixmap(sorvanelogo->pixmap());
  autoDictOn_ = settings.ReadBool(u"setting", u"autodict", true);
  autoSearchOn_ = settings.ReadBool(u"setting", u"autosearch", false);
  // One timer serves both automatic features, so it runs if either is on.
  if (autoDictOn_ || autoSearchOn_) Timer1->start();
  LoadFormPlacement(*this, &settings);
  showSettingsFileName();

  // The window registers with the desktop only once it is fully built.
  desktop_.SetMainWindow(this);
}

TfrmMain::~TfrmMain() {
  // The search job is stopped before anything else so it no longer touches members. saveState does
  // nothing if closeEvent has already saved.
  searchRunner_.stop();
  saveState();
}

void TfrmMain::createControls() {
  sorvanelogo = new QLabel(this);
  sorvanelogo->setObjectName(QStringLiteral("sorvanelogo"));
  sorvanelogo->hide();
  sorvanelogo->setPixmap(QPixmap(PathToQString(desktop_.Settings().ProgramFolder() / "sorvane3_logo.png")));
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setAlignment(Qt::AlignCenter);

  // The model reads books_ in place; changes to books_ reach views only through refreshList.
  model_ = new TBookListModel(books_, this);
  lvvdb = new QTableView(this);
  lvvdb->setObjectName(QStringLiteral("lvvdb"));
  lvvdb->setModel(model_);
  lvvdb->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvvdb->setSelectionMode(QAbstractItemView::SingleSelection);
  lvvdb->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvvdb->verticalHeader()->hide();
  lvvdb->horizontalHeader()->setSectionsClickable(true);
  for (int i = 0; i < kBookListColumns; ++i) lvvdb->setColumnWidth(i, kColumnWidths[std::size_t(i)]);
  connect(lvvdb->horizontalHeader(), &QHeaderView::sectionClicked, this, &TfrmMain::SortList);
  // activated fires on a double-click or Enter on a row.
  connect(lvvdb, &QAbstractItemView::activated, this, &TfrmMain::OpenSelected);

  auto* panel2 = new QWidget(this);
  panel2->setObjectName(QStringLiteral("Panel2"));
  lblhit = new QLabel(panel2);
  lblhit->setObjectName(QStringLiteral("lblhit"));
  editTofind = new QLineEdit(panel2);
  editTofind->setObjectName(QStringLiteral("editTofind"));
  btnSearchAll = NamedButton(panel2, "btnSearchAll", QStringLiteral("Search All"));
  // Enter only starts a search and never cancels one, unlike the button, which toggles.
  connect(editTofind, &QLineEdit::returnPressed, this, [this] {
    if (!searching_) SearchAll();
  });
  connect(btnSearchAll, &QPushButton::clicked, this, &TfrmMain::SearchAll);
  auto* row2 = new QHBoxLayout(panel2);
  row2->addWidget(lblhit);
  row2->addWidget(editTofind, 1);
  row2->addWidget(btnSearchAll);

  auto* panel1 = new QWidget(this);
  panel1->setObjectName(QStringLiteral("Panel1"));
  auto* image2 = new QLabel(panel1);
  image2->setObjectName(QStringLiteral("Image2"));
  btnOpen = NamedButton(panel1, "btnOpen", QStringLiteral("&Open"));
  btnAdvance = NamedButton(panel1, "btnAdvance", QStringLiteral("O&thers"));
  btnupdate = NamedButton(panel1, "btnupdate", QStringLiteral("&Update"));
  btnClose = NamedButton(panel1, "btnClose", QStringLiteral("E&xit"));
  // Hidden, as the window's layout has it.
  btnupdate->hide();
  connect(btnOpen, &QPushButton::clicked, this, &TfrmMain::OpenSelected);
  // The Others button opens the same popup menu at the mouse pointer.
  connect(btnAdvance, &QPushButton::clicked, this, [this] { TrayIconPopup->popup(QCursor::pos()); });
  connect(btnClose, &QPushButton::clicked, this, &TfrmMain::Exit);
  auto* row1 = new QHBoxLayout(panel1);
  row1->addWidget(image2);
  row1->addStretch(1);
  for (QPushButton* b : {btnOpen, btnAdvance, btnupdate, btnClose}) row1->addWidget(b);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Image1);
  layout->addWidget(lvvdb, 1);
  layout->addWidget(panel2);
  layout->addWidget(panel1);
  connect(lvvdb->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TfrmMain::showLogo);
  connect(&searchRunner_, &TJobRunner::finished, this, &TfrmMain::searchEnded);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(kClipboardPollMs);
  connect(Timer1, &QTimer::timeout, this, &TfrmMain::PollClipboard);
  resize(560, 480);
}

void TfrmMain::createMenu() {
  TrayIconPopup = new QMenu(this);
  TrayIconPopup->setObjectName(QStringLiteral("TrayIconPopup"));
  QAction* mOpen = menuItem(TrayIconPopup, "mOpen", QStringLiteral("&Open ..."));
  mOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  // Adding the action to the window makes Ctrl+O work while the menu is closed.
  addAction(mOpen);
  connect(mOpen, &QAction::triggered, this, &TfrmMain::openFileFromDialog);
  QAction* mGenerateePub = menuItem(TrayIconPopup, "mGenerateePub", QStringLiteral("Generate ePub"));
  connect(mGenerateePub, &QAction::triggered, this, &TfrmMain::chooseEpubToc);
  mLanguage = TrayIconPopup->addMenu(QStringLiteral("&Language"));
  mLanguage->setObjectName(QStringLiteral("mLanguageMenu"));
  mLanguage->menuAction()->setObjectName(QStringLiteral("mLanguage"));
  languageGroup_ = new QActionGroup(this);
  languageGroup_->setExclusive(true);
  QAction* mupdate = menuItem(TrayIconPopup, "mupdate", QStringLiteral("Check Updates"));
  // The update check gets books_ and calls refreshList when it has revised the list.
  auto* updateCheck =
      new TUpdateCheck(*this, dialogs_, desktop_.Settings(), books_, [this] { refreshList(); });
  connect(mupdate, &QAction::triggered, updateCheck, &TUpdateCheck::Start);
  // One check at a time: the item waits for the running one and its download dialog.
  connect(updateCheck, &TUpdateCheck::runningChanged, mupdate,
          [mupdate](bool running) { mupdate->setEnabled(!running); });
  QMenu* mHelp = TrayIconPopup->addMenu(QStringLiteral("&Help"));
  mHelp->setObjectName(QStringLiteral("mHelpMenu"));
  mHelp->menuAction()->setObjectName(QStringLiteral("mHelp"));
  menuItem(mHelp, "mManual", QStringLiteral("Manual"));
  menuItem(mHelp, "mWebsite", QStringLiteral("&Website"))->setEnabled(false);
  connect(menuItem(mHelp, "mAbout", QStringLiteral("&About")), &QAction::triggered, this,
          &TfrmMain::showAbout);
  menuItem(TrayIconPopup, "mWebserver", QStringLiteral("Web server"))->setVisible(false);
  QAction* n1 = TrayIconPopup->addSeparator();
  n1->setObjectName(QStringLiteral("N1"));
  n1->setVisible(false);
  QAction* mExit = menuItem(TrayIconPopup, "mExit", QStringLiteral("&Quit"));
  mExit->setVisible(false);
  connect(mExit, &QAction::triggered, this, &TfrmMain::Exit);
}

void TfrmMain::BuildLanguageMenu(const std::u16string& saved) {
  const std::filesystem::path savedName = TextToPath(saved).filename();
  for (int i = 0; i < LanguageCount(); ++i) {
    // The "&1." prefix gives each language a digit as its menu accelerator.
    QAction* item =
        mLanguage->addAction(QStringLiteral("&%1.").arg(i + 1) + QString::fromUtf8(LanguageName(i)));
    item->setCheckable(true);
    languageGroup_->addAction(item);
    connect(item, &QAction::triggered, this, [this, i] { languageClicked(i); });
    languageItems_.push_back(item);
    // Only file names are compared, so a saved "lang/lang_en.ini" still matches "lang_en.ini".
    if (LanguageFileName(i).filename() == savedName) {
      item->setChecked(true);
      // Through the program, so that what is not the main window's (Qt's own texts) follows too.
      desktop_.LanguageClick(i);
    }
  }
}

void TfrmMain::showSettingsFileName() {
  setWindowTitle(translated(u"inifile", u"ini file:") +
                 PathToQString(desktop_.Settings().SettingsIni()->FileName()));
}

void TfrmMain::languageClicked(int index) {
  desktop_.LanguageClick(index);
  TranslateForm(*this);
  showSettingsFileName();
  // The range check keeps an out-of-range index from touching languageItems_; the desktop and the
  // form are switched in any case.
  if (index >= 0 && index < int(languageItems_.size())) languageItems_[std::size_t(index)]->setChecked(true);
  // The list is asked again so its header and cells take the new language.
  refreshList();
}

void TfrmMain::refreshList() {
  model_->refresh(sortType_, totalSize_, totalHits_);
}

void TfrmMain::rescan() {
  // The shelf is emptied before the folder is read again, so no book stays open from the old list;
  // the caller refreshes the list.
  shelf_.clear();
  totalSize_ = scandatabases(BookFolder, true, books_);
}

void TfrmMain::SortList(int column) {
  // The search over all books walks the list: it keeps its order until the search is done.
  if (searching_) return;
  sortType_ = NextSortType(sortType_, column);
  // Sort type 0 means the folder's own order, which only a fresh scan restores.
  if (sortType_ == 0)
    rescan();
  else
    SortBooks(books_, sortType_);
  refreshList();
}

void TfrmMain::SearchAll() {
  // A second call while searching cancels; searchEnded still runs and restores the button.
  if (searching_) {
    searchRunner_.cancel();
    return;
  }
  searching_ = true;
  searchCaption_ = btnSearchAll->text();
  btnSearchAll->setText(translated(u"cancelsearch"));
  totalHits_ = 0;
  // Old counts are cleared and shown at once, so no book shows hits from an earlier search.
  for (TDbinfo& book : books_) book.hits = book.marker = 0;
  refreshList();
  searchFiles_.clear();
  // searchFiles_ keeps the list's order at the start; results are matched back by position.
  for (const TDbinfo& book : books_) searchFiles_.push_back(book.path);
  // The job gets its own copies of the paths, query, settings and counter, so its thread reads no
  // widget or member that the window may change.
  searchRunner_.start([this, files = searchFiles_, query = editTofind->text().toStdU16String(),
                       settings = SearchSettingsOf(desktop_.Options()),
                       counter = hitCounter_](TJobControl& control) {
    TSearchAllRun run(files, query, settings, counter);
    // Written on the job's thread; searchEnded reads it only after finished.
    searchResults_ = followSearch(run, control);
  });
}

std::vector<TSearchAllRun::TResult> TfrmMain::followSearch(TSearchAllRun& run, TJobControl& control) {
  // The callback lives until the function returns: a cancel of the job during the waits cancels
  // the run.
  const std::stop_callback cancel(control.stopToken(), [&run] { run.cancel(); });
  // The list fills a few dozen times a second: a library of hundreds of small books is searched faster than
  // its list could be repainted after each book.
  while (!run.wait(kSearchProgress))
    searchRunner_.post([this, results = run.results()] { showSearchProgress(results); });
  // No count goes on any more (see TSearchShelf::releasepages).
  shelf_.releasepages();
  return run.results();
}

void TfrmMain::searchEnded(TJobOutcome outcome, const QString& error) {
  // The results in the list's order, as a search of one book after another gives them. A book that cannot
  // be opened does not stop the search; they are all named once it is done.
  const std::vector<TSearchAllRun::TResult> results = std::exchange(searchResults_, {});
  // The final results are shown once more, since the last posted snapshot may be older.
  showSearchProgress(results);
  QStringList skipped;
  // Only finished books without an error add to the total, so a cancelled search counts just what
  // was done.
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (!results[i].error.empty())
      skipped << PathToQString(searchFiles_[i].filename()) + QStringLiteral(": ") +
                     QString::fromUtf8(results[i].error);
    else if (results[i].done)
      totalHits_ += results[i].found.hits;
  }
  lblhit->setText(QString::number(totalHits_));
  // Minus 5 is column 5, the hits, descending, so the books with most hits come first.
  sortType_ = -5;
  SortBooks(books_, sortType_);
  refreshList();
  btnSearchAll->setText(searchCaption_);
  searching_ = false;
  // A failed job's error takes precedence over the list of skipped books.
  if (outcome == TJobOutcome::kFailed)
    dialogs_.message(this, TMessageKind::Error, QStringLiteral("Error"), error);
  else if (!skipped.isEmpty())
    dialogs_.message(this, TMessageKind::Error, QStringLiteral("Error"),
                     translated(u"booksnotsearched") + QLatin1Char('\n') + skipped.join(QLatin1Char('\n')));
  emit searchFinished();
}

void TfrmMain::showSearchProgress(const std::vector<TSearchAllRun::TResult>& results) {
  std::size_t done = 0;
  // The list keeps its order during the search (sorting waits for it); a record is still checked to name
  // the book it named at the start.
  for (std::size_t i = 0; i < results.size() && i < searchFiles_.size(); ++i) {
    // Unfinished books are skipped; they keep the zero set when the search began.
    if (!results[i].done) continue;
    ++done;
    // A book is written only if the list still holds the same path at that place; otherwise it is
    // counted as done but not shown.
    if (i >= books_.size() || books_[i].path != searchFiles_[i] || !results[i].error.empty()) continue;
    books_[i].hits = results[i].found.hits;
    books_[i].marker = results[i].found.marker;
  }
  // Share of books done, in whole percent: 3 of 40 gives 300/40 = 7, shown as "07%". No results
  // shows 100%.
  lblhit->setText(QString::asprintf("%.2d%%", results.empty() ? 100 : int(done * 100 / results.size())));
  refreshList();
}

void TfrmMain::OpenSelected() {
  const QModelIndex current = lvvdb->currentIndex();
  // No selection or a stale row opens nothing.
  if (!current.isValid() || current.row() >= int(books_.size())) return;
  TfrmData* window = desktop_.OpenBookWindow(books_[std::size_t(current.row())].path, QString());
  // The window may be null if opening failed.
  if (window != nullptr && !editTofind->text().isEmpty()) window->Search().SetFindText(editTofind->text());
}

void TfrmMain::openFileFromDialog() {
  const QString file = dialogs_.chooseExistingFile(this, QStringLiteral("Sorvane Db (*.vdb)"));
  if (!file.isEmpty()) desktop_.OpenBookWindow(QStringToPath(file), QString());
}

void TfrmMain::chooseEpubToc() {
  const QModelIndex current = lvvdb->currentIndex();
  if (!current.isValid() || current.row() >= int(books_.size())) return;
  // A local modal chooser: it and its own copy of the book are freed when exec returns.
  TGenerateEpub chooser(dialogs_, this);
  try {
    chooser.Init(books_[std::size_t(current.row())].path);
  } catch (const EEngineError& e) {
    dialogs_.message(this, TMessageKind::Error, QStringLiteral("Error"), QString::fromUtf8(e.what()));
    return;
  }
  chooser.exec();
}

void TfrmMain::showAbout() {
  TfrmAbout about(
      GlyphEngine(), [](const QUrl& url) { QDesktopServices::openUrl(url); }, this);
  about.exec();
}

void TfrmMain::BringToFront() {
  // Opening a book minimised the window: coming forward undoes that too.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  if (isHidden()) show();
  raise();
  activateWindow();
}

void TfrmMain::WMOpenBuffered(const QByteArray& bytes) {
  if (bytes.isEmpty()) return;
  // The file part stays bytes, so that a file name that is no UTF-8 still names its file.
  const qsizetype mark = bytes.indexOf('?');
  // The first '?' splits the bytes: "a.vdb?x" gives the file "a.vdb" and the link "x"; with no '?'
  // the whole is the file and the link is empty.
  const std::filesystem::path file(bytes.left(mark < 0 ? bytes.size() : mark).toStdString());
  const QString link = mark < 0 ? QString() : QString::fromUtf8(bytes.mid(mark + 1));
  // A book that is already open is moved to the link rather than opened twice.
  if (TfrmData* window = desktop_.FindBookWindow(file)) {
    window->GoLink(link);
    window->raise();
    window->activateWindow();
  } else {
    desktop_.OpenBookWindow(file, link);
  }
}

void TfrmMain::HandOverTooLong() {
  dialogs_.message(this, TMessageKind::Warning, QStringLiteral("Warning"), translated(u"handovertoolong"));
}

std::filesystem::path TfrmMain::startRelative(const std::u16string& file) const {
  const std::filesystem::path path = TextToPath(file);
  // Absolute paths stand; any other path is taken against the start folder, not the current one.
  return path.is_absolute() ? path : startFolder_ / path;
}

void TfrmMain::ProcessCommandLine() {
  // Set first, so an activation during the loop does not run the command line a second time.
  commandLineDone_ = true;
  TfrmData* last = nullptr;
  for (const QString& parameter : commandLine_) {
    const TBookLink target = SplitBookLink(parameter.toStdU16String());
    const std::filesystem::path file = startRelative(target.file);
    std::error_code ec;
    // The error_code overloads keep a bad path from throwing; it only falls through to the
    // branches below.
    if (!target.file.empty() && std::filesystem::exists(file, ec)) {
      TfrmData* window = desktop_.OpenBookWindow(file, QString::fromStdU16String(target.link));
      if (window != nullptr && window->HasBook()) {
        // The current folder follows each opened book, and a failure to change it is ignored.
        std::filesystem::current_path(file.parent_path(), ec);
        window->show();
        last = window;
      }
    } else if (last != nullptr && !parameter.contains(QStringLiteral(".vdb"))) {
      last->GoLocalLinkId(parameter);
    } else {
      dialogs_.message(this, TMessageKind::Error, QStringLiteral("Error"),
                       QStringLiteral("error opening ") + parameter);
    }
  }
}

void TfrmMain::activate() {
  if (!commandLineDone_) ProcessCommandLine();
  // With a book window open, the main window stays hidden.
  if (desktop_.OpenWindowCount() > 0) return;
  show();
  showLogo();
}

void TfrmMain::showLogo() {
  const QModelIndex current = lvvdb->currentIndex();
  if (!current.isValid() || current.row() >= int(books_.size())) return;
  Image1->clear();
  const std::filesystem::path logo =
      BookLogoFile(books_[std::size_t(current.row())].path, desktop_.Settings().ProgramFolder());
  if (!logo.empty()) Image1->setPixmap(QPixmap(PathToQString(logo)));
}

void TfrmMain::PollClipboard() {
  if (!clipboardreader_) return;
  const std::u16string clipboard = clipboardreader_();
  // The text is trimmed before comparing, so a change in surrounding blanks alone offers nothing
  // new.
  const QString text = qtext(widetrimblanks(clipboard));
  // Each changed text is offered once, including an empty one.
  if (text == LastClipboardText) return;
  for (TfrmData* window : desktop_.BookWindows()) window->PutFindText(text);
  LastClipboardText = text;
}

void TfrmMain::SetClipboardWatch(bool on) {
  if (on)
    Timer1->start();
  else
    Timer1->stop();
}

bool TfrmMain::ClipboardWatched() const {
  return Timer1->isActive();
}

void TfrmMain::Exit() {
  // The exit request comes first, so closeEvent ends the program instead of only hiding the
  // window.
  desktop_.RequestExit();
  close();
}

void TfrmMain::ExitFromOutside() {
  // Set before Exit, so endRun passes standard error to the desktop.
  endTelling_ = TTelling::StandardError;
  // Nobody may be there to answer the end's own box, when it shows already.
  desktop_.TellEndOnStandardError();
  Exit();
}

void TfrmMain::saveState() {
  TMemIniFile* const settings = desktop_.Settings().SettingsIni();
  // Saves only once across closeEvent and the destructor, and not at all without a settings file.
  if (stateSaved_ || !settings) return;
  stateSaved_ = true;
  SaveFormPlacement(*this, settings);
  settings->WriteInteger(u"frmMain", u"sorttype", sortType_);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // Any running search is cancelled, even when the window is only hidden.
  searchRunner_.cancel();
  if (desktop_.OpenWindowCount() > 0 && !desktop_.ExitRequested()) {
    hide();
    event->ignore();
    return;
  }
  desktop_.RequestExit();
  saveState();
  event->accept();
  // From the event loop: the close may come from inside a book window's own close, which the end frees.
  if (endQueued_) return;
  // endQueued_ keeps repeated closes from queueing endRun more than once.
  endQueued_ = true;
  QMetaObject::invokeMethod(this, &TfrmMain::endRun, Qt::QueuedConnection);
}

void TfrmMain::endRun() {
  // No window is freed while a loop of one of its boxes, dialogs or menus is on the stack: freeing it would
  // free the box under its own loop. Those loops end first, as if the person had cancelled, and the end
  // goes on once the stack is back in the program's own event loop (a handler that opens another box on
  // the way has it ended the same way).
  if (InNestedLoop()) {
    // Each round ends the loops found and checks again 10 ms later, until the stack is back in the
    // main event loop.
    EndNestedLoops();
    QTimer::singleShot(kUnwindPoll, this, &TfrmMain::endRun);
    return;
  }
  // Nothing of a search is delivered after the end.
  searchRunner_.stop();
  // Cleared here, since after the stop searchEnded may not run to clear it.
  searching_ = false;
  desktop_.EndRun(endTelling_);
  emit exitRequested();
}

void TfrmMain::bookWindowClosed() {
  // With the last book window gone the list of books comes back, also when closing the main window had
  // hidden it: the program never runs on without a window, and it ends only from the main window.
  if (desktop_.OpenWindowCount() > 0 || desktop_.ExitRequested()) return;
  BringToFront();
}

void TfrmMain::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Every activation runs activate; only the first one runs the command line.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) activate();
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
  std::vector<std::filesystem::path> files;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) files.push_back(LocalFilePath(url));
  desktop_.OpenDroppedFiles(files);
  event->acceptProposedAction();
}

}  // namespace sorvane
