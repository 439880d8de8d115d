#include "app/bookwindow/bookwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>

#include "app/bookwindow/bookwindowhost.h"
#include "app/bookwindow/gotoline.h"
#include "app/bookwindow/treesplitter.h"
#include "app/common/dialogs.h"
#include "app/common/errorguard.h"
#include "app/common/pathtext.h"
#include "engine/annotationstore.h"
#include "engine/errors.h"
#include "engine/multilingual.h"
#include "engine/settings.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "engine/vdbpool.h"
#include "engine/widetext.h"
#include "render/ccgdll.h"
#include "render/frmccgfind.h"
#include "render/frmglyph.h"
#include "render/textformatter.h"
#include "render/textviewer.h"
#include "ui/controls.h"
#include "ui/formplacement.h"
#include "ui/formtranslation.h"
#include "ui/texts.h"

namespace sorvane {

namespace {

constexpr int kDefaultWidth = 950;
constexpr int kDefaultHeight = 557;
constexpr int kMinWidth = 450;
constexpr int kMinHeight = 300;
constexpr int kMaxHeight = 800;
// The text area keeps at least this width however wide the stored tree is.
constexpr int kMinTextWidth = 200;
constexpr std::size_t kMaxStoredFileName = 1024;
// Clipboard texts of this length or longer are no look-up.
constexpr qsizetype kMaxPutText = 10;
// What the glyph composer shows for an empty selection: six components under description operators.
constexpr std::u16string_view kSampleGlyph = u"⿰⿱⿰木目⿰人一⿱土口";

// The lines of a language text, one item each.
QStringList textLines(const QString& text) {
  return text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}

// The window's section of the program settings, named after the book's identifier. Identifiers name book
// files (the back-link list opens "<identifier>.vdb"), so the name is kept in the text form of a file name.
std::u16string windowSection(const TSorvaneDB& book) {
  return decodeFileName(book.identifier());
}

// A message of the window about its book's files, shown by the desktop's dialogs.
void showMessage(TBookWindowHost* desktop, QWidget& window, const QString& text) {
  if (desktop) desktop->Dialogs().message(&window, TMessageKind::Error, QStringLiteral("Error"), text);
}

// The book's styles: a "<tag>.y" attribute table names the style of its tag, and a "<book>_style.txt" file
// beside the book gives "name=style" lines that go after them.
void loadBookStyles(TBookWindowHost& desktop, QWidget& window, TSorvaneDB& book,
                    const std::filesystem::path& file) {
  if (const TROMBlocks* tables = book.attributes()) {
    for (std::int32_t i = 0; i < tables->count(); ++i) {
      const std::u16string name = tables->getname(i);
      if (name.size() < 2 || name.find(u".y") != name.size() - 2) continue;
      const std::u16string tag = name.substr(0, name.size() - 2);
      const std::u16string style = book.getattr(book.tagref(tag, 1), u"y");
      if (!style.empty()) desktop.SetStyle(tag, style);
    }
  }
  std::u16string styleName = PathToText(file);
  if (styleName.size() < 4) return;
  styleName.resize(styleName.size() - 4);
  styleName += u"_style.txt";
  const std::filesystem::path styleFile = TextToPath(styleName);
  std::error_code ec;
  if (!std::filesystem::exists(styleFile, ec)) return;
  TWideStringList lines;
  try {
    lines.LoadFromFile(styleFile);
  } catch (const EEngineError& e) {
    showMessage(&desktop, window, QString::fromUtf8(e.what()));
    return;
  }
  for (int i = 0; i < lines.GetCount(); ++i) {
    const std::u16string& line = lines.Get(i);
    const std::size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) continue;
    desktop.SetStyle(std::u16string_view(line).substr(0, eq), std::u16string_view(line).substr(eq + 1));
  }
}

// The program settings file while the run has it open; null without one.
TMemIniFile* programIni(const TProgramSettings* program) {
  return program ? program->SettingsIni() : nullptr;
}

}  // namespace

TfrmData::TfrmData(TBookWindowHost* desktop, TReaderOptions options, TProgramSettings* program)
    : desktop_(desktop), options_(std::move(options)), program_(program) {
  setObjectName(QString::fromLatin1(kFormName));
  setAttribute(Qt::WA_DeleteOnClose, false);
  setMinimumSize(kMinWidth, kMinHeight);
  setMaximumHeight(kMaxHeight);
  resize(kDefaultWidth, kDefaultHeight);
  // The parts know the window only as what they ask of it.
  TBookWindowCore& core = *this;
  exchange_ = std::make_unique<TBookWindowNoteExchange>(core, *this, desktop_);
  notes_ = std::make_unique<TBookWindowNotes>(core, *this, settings_,
                                              desktop_ ? &desktop_->Dialogs() : nullptr, program_);
  buildLayout();
  menus_ =
      std::make_unique<TBookWindowMenus>(core, *this, desktop_ ? &desktop_->Dialogs() : nullptr, program_);
  referArea_->setTabMenu(menus_->TabsPopup());
  buildMenu();
  viewers_ = std::make_unique<TBookWindowViewers>(
      core, *this,
      TViewerWidgets{*referArea_, *lblParents, *lblStatus, menus_->SelectionPopup(),
                     menus_->NoSelectionPopup(), menus_->BacklinkPopup(), menus_->ParentsItem()},
      desktop_, options_, program_);
  results_ = std::make_unique<TBookWindowResults>(core, *lblParents);
  contents_ = std::make_unique<TBookWindowContents>(core, *this, *referArea_);
  search_ = std::make_unique<TBookWindowSearch>(
      core, *this,
      TSearchPaneWidgets{*cbsearchtype, *edittofind, *dicttofind, *PageControl, *lblStatus, *referArea_},
      results_->lists(), desktop_);
  if (mFindDict) mFindDict->setVisible(referArea_->hasDictionaries());
  menus_->AddLookupEntries();
  buildShortcuts();
}

TfrmData::~TfrmData() {
  // Its owner saves a window before freeing it; one freed unsaved writes its settings still, and no box is
  // opened while it is torn down.
  TellOnStandardError(SaveSettings());
}

void TfrmData::buildLayout() {
  menuBar_ = new QMenuBar(this);
  Splitter1 = new TTreeSplitter(this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));

  treePanel = new QWidget(Splitter1);
  treePanel->setObjectName(QStringLiteral("treePanel"));
  searchPanel = new QWidget(treePanel);
  searchPanel->setObjectName(QStringLiteral("searchPanel"));
  cbsearchtype = new QComboBox(searchPanel);
  cbsearchtype->setObjectName(QStringLiteral("cbsearchtype"));
  cbsearchtype->hide();
  edittofind = new QComboBox(searchPanel);
  edittofind->setObjectName(QStringLiteral("edittofind"));
  edittofind->setEditable(true);
  // A long query of the history never holds the pane wider than the person makes it.
  edittofind->setMinimumWidth(kNarrowestList);
  // Enter keeps the text in the box's history, which the book's settings file holds.
  edittofind->setInsertPolicy(QComboBox::NoInsert);
  auto* searchLayout = new QHBoxLayout(searchPanel);
  searchLayout->setContentsMargins(0, 0, 0, 0);
  searchLayout->addWidget(cbsearchtype);
  searchLayout->addWidget(edittofind, 1);
  PageControl = new QTabWidget(treePanel);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  PageControl->setTabPosition(QTabWidget::South);
  auto* treeLayout = new QVBoxLayout(treePanel);
  treeLayout->setContentsMargins(0, 0, 0, 0);
  treeLayout->addWidget(searchPanel);
  treeLayout->addWidget(PageControl, 1);

  textpanels = new QWidget(Splitter1);
  textpanels->setObjectName(QStringLiteral("textpanels"));
  lblParents = new QLabel(textpanels);
  lblParents->setObjectName(QStringLiteral("lblParents"));
  lblParents->installEventFilter(this);
  // A long breadcrumb or status is cut at the window's edge rather than widening the text area.
  lblParents->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The main viewer above the second one, the refer tabs and the dictionary.
  refer_ = std::make_unique<TBookWindowRefer>(static_cast<TBookWindowCore&>(*this), *edittofind, desktop_);
  referArea_ = new TReferArea(refer_->host(), desktop_, textpanels);
  DictMatchType = referArea_->matchTypeBox();
  dicttofind = referArea_->dictionaryBox();
  lblStatus = new QLabel(textpanels);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  lblStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* textLayout = new QVBoxLayout(textpanels);
  textLayout->setContentsMargins(0, 0, 0, 0);
  textLayout->addWidget(lblParents);
  textLayout->addWidget(referArea_, 1);
  textLayout->addWidget(lblStatus);

  Splitter1->setStretchFactor(1, 1);
  // The sliver of a maximized text is no width to keep: the pane comes back as wide as it was.
  connect(Splitter1, &TTreeSplitter::treeWidthChanged, this, [this](int width) {
    if (width > TTreeSplitter::kMaximizedWidth) settings_.treewidth = width;
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setMenuBar(menuBar_);
  layout->addWidget(Splitter1);
}

void TfrmData::buildMenu() {
  if (!desktop_) {
    menus_->FixedItemsFilled(nullptr);
    return;
  }
  TBookWindowActions& actions = desktop_->BookWindowActions();
  actions.FillMenuBar(*this, *menuBar_);
  mFindDict = findChild<QAction*>(QStringLiteral("mFindDict"), Qt::FindDirectChildrenOnly);
  for (QAction* title : menuBar_->actions()) {
    QMenu& menu = *title->menu();
    // The book's own entries: the word count and the breadcrumb after Find Dictionary, the favourites at
    // the end of their menu.
    if (title->objectName() == QLatin1String("mView")) {
      const QList<QAction*> items = menu.actions();
      const qsizetype after = items.indexOf(mFindDict) + 1;
      menu.insertActions(after > 0 && after < items.size() ? items[after] : nullptr,
                         {&menus_->WordCountItem(), &menus_->ParentsItem()});
    }
    if (title->objectName() == QLatin1String("mFavorites")) Annotations().setFavoritesMenu(menu);
  }
  actions.FillPopupMenus(*this, menus_->SelectionPopup(), menus_->NoSelectionPopup(), menus_->TabsPopup());
  menus_->FixedItemsFilled(findChild<QAction*>(QStringLiteral("mIkw"), Qt::FindDirectChildrenOnly));
}

// One table for the window's keys; the annotations bring their own (Ctrl+B, Ctrl+K, Ctrl+M, Ctrl+N, F2, F5,
// F6, F8, F9).
void TfrmData::buildShortcuts() {
  struct TShortcut {
    QKeySequence key;
    std::function<void()> run;
  };
  const auto focused = [this] { return viewers_->FocusedViewer(); };
  const auto copyExcerpt = [focused] { focused()->copyExcerpt(); };
  const TShortcut table[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_A), [focused] { focused()->selectall(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_C), [focused] { focused()->copytext(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_X), copyExcerpt},
      {QKeySequence(Qt::Key_F10), copyExcerpt},
      {QKeySequence(Qt::CTRL | Qt::Key_F), [this] { search_->GoToFind(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_G), [this] { ShowGotoLine(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_O), [this] { mListVdbClick(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_T), [this] { toggleshowtree(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_R), [this] { toggleshowrefer(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { search_->SelectPage(1); }},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), [this] { search_->SelectPage(-1); }},
      {QKeySequence(Qt::Key_Escape), [this] { Viewer()->clearselection(); }},
      {QKeySequence(Qt::Key_F3), [focused] { focused()->nextoccur(); }},
      {QKeySequence(Qt::Key_F12), [this] { FindChar(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_D), [this] { viewers_->FindDictionary(nullptr); }},
      {QKeySequence(Qt::Key_F4), [this] { referArea_->CloseTab(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_PageUp), [this] { referArea_->PrevReferTab(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { referArea_->NextReferTab(); }},
  };
  for (const TShortcut& shortcut : table) {
    auto* action = new QAction(this);
    action->setShortcut(shortcut.key);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, run = shortcut.run] {
      Guarded(this, run);
      UpdateMenuChecks();
    });
    addAction(action);
  }
  Annotations().addShortcuts(*this);
}

void TfrmData::FindChar() {
  if (!desktop_) return;
  Tfrmccgfind& finder = desktop_->CharFinder();
  if (finder.isVisible()) return;
  // What the finder selects goes to the box being typed in: the dictionary box when it has the focus.
  const QWidget* focused = QApplication::focusWidget();
  const bool inDictionary = focused && (focused == dicttofind || dicttofind->isAncestorOf(focused));
  finder.setTarget(inDictionary ? dicttofind : edittofind);
  finder.show();
  finder.raise();
}

// ---- Opening ----

bool TfrmData::OpenBook(const std::filesystem::path& file) {
  TBookRef book = TBookRef::Open(file);
  if (!book) return false;
  book_ = std::move(book);
  file_ = book_->filename();
  std::error_code ec;
  const std::filesystem::path folder = file.parent_path();
  book_->setbookfolder(folder.empty() ? std::filesystem::current_path(ec) / "" : folder / "");
  LoadFormPlacement(*this, programIni(program_), QString::fromStdU16String(windowSection(*book_.get())));
  loaddbini(file_);
  try {
    if (desktop_) loadBookStyles(*desktop_, *this, *book_.get(), file_);
    setWindowTitle(QString::fromStdU16String(book_->title()));
    TBookViewSettings defaults;
    defaults.treewidth = settings_.treewidth;
    defaults.systemfont = options_.systemFont.toStdU16String();
    defaults.dictmatchtype = DictMatchType->currentIndex();
    const TMemIniFile empty(std::filesystem::path{});
    applySettings(ReadViewSettings(BookIni() ? *BookIni() : empty, programIni(program_), defaults));
    // The pages are made with the book: their parts take the language's texts with the rest.
    TranslateForm(*this);
    updateClipboardWatch();
    UpdateMenuChecks();
    LanguageChanged();
  } catch (...) {
    // A book that cannot be shown leaves its settings file as it was: half-applied settings are not saved.
    store_.reset();
    search_->FreePages();
    Viewer()->closedoc();
    Viewer2()->closedoc();
    referArea_->ClearTabs();
    book_.reset();
    throw;
  }
  return true;
}

void TfrmData::loaddbini(const std::filesystem::path& file) {
  // Another window on the book has the notes and the settings file already.
  store_ = OpenAnnotationStore(*book_.get());
  if (store_->opened()) return;
  std::unique_ptr<TMemIniFile> ini;
  try {
    ini = OpenBookSettings(file, options_.readOnlyMedium);
  } catch (const EEngineError& e) {
    // The reader's notes are in that file: without it nothing is written back, so it is never replaced by
    // an empty one.
    showMessage(desktop_, *this, QString::fromUtf8(e.what()));
  }
  const bool writable = ini && BookSettingsWritable(ini->FileName());
  store_->Open(std::move(ini), writable, *book_.get());
}

void TfrmData::applySettings(const TBookViewSettings& settings) {
  settings_ = settings;
  const TBookViewSettings& s = settings_;
  settings_.treewidth = std::clamp(s.treewidth, TTreeSplitter::kMinTreeWidth,
                                   std::max(TTreeSplitter::kMinTreeWidth, width() - kMinTextWidth));
  Splitter1->setTreeWidth(s.treewidth);
  edittofind->setFont(QFont(qtext(s.systemfont)));
  showTree(s.showtree);
  Viewer()->setdoc(*book_.get());
  Viewer2()->setdoc(*book_.get());
  viewers_->ApplySettings(s);
  search_->BuildPages(s);
  bool useCcg = false;
  bool useMingLiExt = false;
  if (const TMemIniFile* ini = programIni(program_)) {
    useCcg = ini->ReadBool(kViewSection, u"useCcg", false);
    useMingLiExt = ini->ReadBool(kViewSection, u"useMingLiExt", false);
    autoDict_ = ini->ReadBool(kViewSection, u"autodict", false);
    autoSearch_ = ini->ReadBool(kViewSection, u"autosearch", false);
  }
  for (TTextViewer* viewer : {Viewer(), Viewer2()}) {
    viewer->setUseCcg(useCcg);
    viewer->setUseMingLiExt(useMingLiExt);
  }
  Annotations().setCustomMarkerColours(
      {s.custommarkercolor, s.custommarkercolor1, s.custommarkercolor2, s.custommarkercolor3});
  referArea_->showRefer(true);
  referArea_->setSavedHeight(s.textviewerh);

  // A reloaded book starts its lists afresh.
  DictMatchType->clear();
  const QString matchTypes = translated(u"dictmatchtype");
  if (!matchTypes.isEmpty()) {
    DictMatchType->addItems(matchTypes.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))));
    DictMatchType->setCurrentIndex(0);
  }
  if (s.dictmatchtype < DictMatchType->count()) DictMatchType->setCurrentIndex(s.dictmatchtype);
  search_->ShowPage(s);
  // The second viewer shows excerpts: the hits of the result tab, or the lines of a kind of note.
  referArea_->BuildReferTabs();
  // Line 0: no line saved yet. A damaged page is reported and the window opens all the same.
  Guarded(this, [&] { Viewer()->goline(std::max(1, s.line), true); });
  Annotations().setUseNote(s.usenote);
}

void TfrmData::SetOptions(const TReaderOptions& options) {
  options_ = options;
  viewers_->SetOptions(options_);
}

// ---- Showing and hiding ----

void TfrmData::toggleshowtree() {
  showTree(!settings_.showtree);
}

void TfrmData::showTree(bool shown) {
  settings_.showtree = shown;
  treePanel->setVisible(shown);
}

void TfrmData::toggleshowrefer() {
  referArea_->showRefer(!referArea_->referShown());
}

// ---- Saving ----

TBookViewSettings TfrmData::collectSettings() const {
  TBookViewSettings s = settings_;
  s.dictmatchtype = DictMatchType->currentIndex();
  s.textviewerh = referArea_->savedHeight();
  const TTextViewer& viewer = *Viewer();
  if (const TTextFormatter* main = viewer.formatter()) {
    s.codeconv = main->convmode();
    s.showlineno = false;
  }
  if (viewer.defaultfont().pointSize() > 0) s.fontsize = viewer.defaultfont().pointSize();
  s.systemfont = viewer.systemfont();
  s.paraseperator = viewer.separatesParagraphs();
  s.wrap = viewer.wraps();
  s.vertical = viewer.isVertical();
  if (viewer.topline() > 0) s.line = viewer.topline();
  const std::array<std::int32_t, 4> markers = Annotations().customMarkerColours();
  s.custommarkercolor = markers[0];
  s.custommarkercolor1 = markers[1];
  s.custommarkercolor2 = markers[2];
  s.custommarkercolor3 = markers[3];
  search_->CollectSettings(s);
  return s;
}

std::vector<TNotice> TfrmData::SaveSettings() {
  std::vector<TNotice> notices;
  if (!book_) return notices;
  // A go-to-line dialog reads the book: it goes with it.
  for (TfrmGotoline* dialog : findChildren<TfrmGotoline*>()) dialog->close();
  // A note being typed is kept, as when the person leaves the box.
  Annotations().noteEditorLeft();
  // Every window on the book writes the shared notes; the last one closed writes them as they end up. Notes
  // that no place can keep were said to be lost when the first was made: no save is tried.
  if (store_ && store_->writable()) {
    search_->WriteSettings(*BookIni());
    WriteViewSettings(*BookIni(), collectSettings());
    try {
      const std::filesystem::path kept = store_->Save(*book_.get());
      if (!kept.empty())
        notices.push_back(
            {TMessageKind::Information, translated(u"keptoldsettings") + QChar(u'\n') + PathToQString(kept)});
    } catch (const EEngineError& e) {
      notices.push_back({TMessageKind::Error, QString::fromUtf8(e.what())});
    }
  }
  writeProgramRecord();
  search_->FreePages();
  // The viewers read the book and the notes while they paint: they let go of them before they are freed.
  Viewer()->closedoc();
  Viewer2()->closedoc();
  // The tabs hold the books they show, this one among them.
  referArea_->ClearTabs();
  store_.reset();
  book_.reset();
  return notices;
}

void TfrmData::writeProgramRecord() {
  TMemIniFile* const ini = programIni(program_);
  if (!ini) return;
  const std::u16string section = windowSection(*book_.get());
  ini->EraseSection(section);
  SaveFormPlacement(*this, ini, QString::fromStdU16String(section));
  std::u16string name = PathToText(file_);
  const std::u16string programFolder = PathToText(program_->ProgramFolder());
  // A book under the program folder is kept relative to it, so the folder can move with its books.
  if (!programFolder.empty() && programFolder.back() == u'/' && name.starts_with(programFolder)) {
    std::u16string relative(1, u'.');
    relative += std::u16string_view(name).substr(programFolder.size() - 1, kMaxStoredFileName);
    name = std::move(relative);
  }
  ini->WriteString(section, u"dbfile", name);
  ini->WriteString(
      section, u"lastaccess",
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdU16String());
  ini->WriteBool(section, u"using", closedByUser_);
  ini->WriteInteger(section, u"treewidth", settings_.treewidth);
  ini->WriteBool(kViewSection, u"useCcg", Viewer()->usesCcg());
  ini->WriteBool(kViewSection, u"useMingLiExt", Viewer()->usesMingLiExt());
  ini->WriteBool(kViewSection, u"autodict", autoDict_);
  ini->WriteBool(kViewSection, u"autosearch", autoSearch_);
}

// ---- Requests from outside ----

void TfrmData::GoLink(const QString& link) {
  lastLink_ = link;
  if (book_ && !link.isEmpty()) {
    std::int32_t lines = 0;
    const std::int32_t ref = TTextViewer::getlocallinkid(*book_.get(), link.toStdU16String(), lines);
    if (ref != -1) Viewer()->godocnode_addhistory(ref, lines);
  }
  raise();
  activateWindow();
}

bool TfrmData::GoLocalLinkId(const QString& id) {
  lastLink_ = id;
  if (!book_ || id.isEmpty()) return false;
  std::int32_t lines = 0;
  const std::int32_t ref = TTextViewer::getlocallinkid(*book_.get(), id.toStdU16String(), lines);
  if (ref == -1) return false;
  Viewer()->godocnode(ref, lines);
  return true;
}

void TfrmData::PutFindText(const QString& text) {
  lastPutText_ = text;
  if (text.size() >= kMaxPutText) return;
  if (autoSearch_) search_->SetFindText(text);
  if (autoDict_) {
    referArea_->FindDictionary(text);
    dicttofind->setFocus();
  }
}

void TfrmData::LanguageChanged() {
  search_->LanguageChanged();
  // A part the language has no hint for keeps the one it has (a box's hint comes with the window's texts).
  for (QWidget* part : findChildren<QWidget*>()) {
    if (part->objectName().isEmpty()) continue;
    const std::u16string key = part->objectName().toStdU16String() + u".hint";
    const std::u16string hint = TranslateStr(key);
    if (!hint.empty() && hint != key) part->setToolTip(QString::fromStdU16String(hint));
  }
  referArea_->languagechanged();
  menus_->AddLookupEntries();
  const int kept = DictMatchType->currentIndex();
  const QSignalBlocker blocker(DictMatchType);
  DictMatchType->clear();
  const QString matchTypes = translated(u"dictmatchtype");
  if (!matchTypes.isEmpty()) DictMatchType->addItems(textLines(matchTypes));
  DictMatchType->setCurrentIndex(std::min(kept, int(DictMatchType->count()) - 1));
}

// ---- Commands of the window's menus and keys ----

TfrmGotoline* TfrmData::ShowGotoLine() {
  if (!book_ || !desktop_) return nullptr;
  TTextViewer& viewer = *Viewer();
  auto dialog = std::make_unique<TfrmGotoline>(desktop_->Dialogs(), *book_.get(), viewer, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->SetStartLine(viewer.currentline());
  // The place typed may lie outside the range the tree locked the viewer to.
  viewer.UnlockRange();
  dialog->show();
  // Owned by the window from here on; it frees itself when closed.
  return dialog.release();
}

void TfrmData::mGlyphInfoClick() {
  TTextViewer& viewer = *viewers_->FocusedViewer();
  std::u16string selected;
  if (viewer.hasselection()) viewer.selectedtext(kMaxFindSelection, false, selected);
  std::u16string text = QString::fromStdU16String(StripTags(selected)).trimmed().toStdU16String();
  if (text.empty()) text = kSampleGlyph;
  // A window of its own over this one, freed when closed (or at once without the glyph library).
  auto* composer = new TfrmGlyph(GlyphEngine(), this);
  composer->showglyph(text);
}

void TfrmData::mAutodictClick() {
  autoDict_ = !autoDict_;
  if (autoDict_) autoSearch_ = false;
  updateClipboardWatch();
}

void TfrmData::mAutoSearchClick() {
  autoSearch_ = !autoSearch_;
  if (autoSearch_) autoDict_ = false;
  updateClipboardWatch();
}

void TfrmData::mAutofocusClick() {
  // The book keeps the choice in its own settings, as it keeps the one it opened with.
  settings_.autofocus = !settings_.autofocus;
  viewers_->SetAutoFocus(settings_.autofocus);
}

void TfrmData::mListVdbClick() {
  if (desktop_) desktop_->ShowBookList();
}

void TfrmData::updateClipboardWatch() const {
  if (desktop_) desktop_->SetClipboardWatch(autoDict_ || autoSearch_);
}

void TfrmData::ToggleAutoLock() {
  settings_.lockrange = !settings_.lockrange;
  if (!settings_.lockrange) Viewer()->UnlockRange();
}

void TfrmData::Hide0hit() {
  settings_.hidenohit = !settings_.hidenohit;
  contents_->SetHideNoHit(settings_.hidenohit);
}

void TfrmData::SetConversion(std::int32_t mode) {
  viewers_->SetConversion(mode);
  contents_->SetConversionMode(mode);
  search_->ResultLists().setConversionMode(mode);
}

void TfrmData::SetExcerptLines(std::int32_t lines) {
  if (!Viewer2()->formatter()) return;
  Viewer2()->setexcerptline(lines);
  settings_.excerptline = lines;
}

void TfrmData::UpdateMenuChecks() {
  // The marks are the action set's: it reads each from where its state lives.
  if (desktop_) desktop_->BookWindowActions().UpdateChecks(*this);
}

// ---- What the error guard asks ----

std::optional<std::u16string> TfrmData::BookTitle() const {
  if (!book_) return std::nullopt;
  return book_->title();
}

void TfrmData::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || !isActiveWindow() || !book_) return;
  UpdateMenuChecks();
  edittofind->setFocus(Qt::ActiveWindowFocusReason);
}

bool TfrmData::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lblParents && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
    // Red under the pointer; away from it the label takes its own colour again, which stays readable on
    // whatever background the window has.
    QPalette palette = lblParents->palette();
    if (event->type() == QEvent::Enter)
      palette.setColor(QPalette::WindowText, Qt::red);
    else
      palette.setColor(QPalette::WindowText, QApplication::palette(lblParents).color(QPalette::WindowText));
    lblParents->setPalette(palette);
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmData::closeEvent(QCloseEvent* event) {
  // The settings are written when the window is freed, once its close has run its course.
  closedByUser_ = true;
  event->accept();
  emit closed(this);
}

}  // namespace sorvane
