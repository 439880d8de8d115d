#include "app/bookwindow/bookwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <span>
#include <system_error>

#include "app/bookwindow/contentstree.h"
#include "app/bookwindow/contentsview.h"
#include "app/bookwindow/editoritem.h"
#include "app/bookwindow/gotoline.h"
#include "app/bookwindow/picturewindow.h"
#include "app/bookwindow/treesplitter.h"
#include "app/commands/sorvaneaction.h"
#include "app/common/dialogs.h"
#include "app/common/errorguard.h"
#include "app/common/pathtext.h"
#include "app/mainwindow/mainwindow.h"
#include "app/program/desktop.h"
#include "app/search/contextpanel.h"
#include "app/search/resultgrid.h"
#include "app/search/resultmodels.h"
#include "app/search/searchpanel.h"
#include "app/search/searchpanelrules.h"
#include "engine/annotationstore.h"
#include "engine/diacritic.h"
#include "engine/errors.h"
#include "engine/multilingual.h"
#include "engine/search.h"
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
constexpr std::u16string_view kContextPageCaption = u"詞形";
// The deepest contents-tree level the window follows an offset to.
constexpr std::size_t kMaxTreeLevels = 31;
// Clipboard texts of this length or longer are no look-up.
constexpr qsizetype kMaxPutText = 10;
constexpr std::int32_t kMaxFindSelection = 20;
constexpr std::int32_t kMaxLookupSelection = 9;
constexpr std::int32_t kOccurrenceMask = 0xFFFFFF;
// What the glyph composer shows for an empty selection: six components under description operators.
constexpr std::u16string_view kSampleGlyph = u"⿰⿱⿰木目⿰人一⿱土口";

QAction* namedAction(QWidget* owner, const char* name, const QString& text) {
  auto* action = new QAction(text, owner);
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

// The main window, or null when there is none.
TfrmMain* mainWindow() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<TfrmMain*>(window)) return main;
  return nullptr;
}

// The lines of a language text, one item each.
QStringList textLines(const QString& text) {
  return text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}

// The window's section of the program settings, named after the book's identifier. Identifiers name book
// files (the back-link list opens "<identifier>.vdb"), so the name is kept in the text form of a file name.
std::u16string windowSection(const TSorvaneDB& book) {
  return decodeFileName(book.identifier());
}

// The settings files keep colours as 0x00BBGGRR, the viewers as 0xRRGGBB.
std::uint32_t viewerColour(std::int32_t stored) {
  const auto c = std::uint32_t(stored);
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// The View menu's word count of a range: its length in positions and where it starts.
QString wordCountText(std::int32_t words, std::int32_t from) {
  const std::u16string text = translated(u"wordcount", u"wc:%d (from:%d)").toStdU16String();
  return qtext(formatlocalized(formatlocalized(text, IntToStr(words)), IntToStr(from)));
}

// A tree page shows a contents tree; token, topic and range schemes show result lists instead.
bool isTreeScheme(const TTreeScheme& scheme) {
  const char16_t kind = scheme.spec.empty() ? u'\0' : scheme.spec[0];
  return kind != u'~' && kind != u'^' && scheme.rangeids.getcount() == 0;
}

// The program settings file while the run has it open; null without one.
TMemIniFile* programIni(const TProgramSettings* program) {
  return program ? program->SettingsIni() : nullptr;
}

}  // namespace

TfrmData::TfrmData(TfrmDesktop* desktop, TReaderOptions options, TProgramSettings* program)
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
  buildMenu();
  buildPopups();
  createViewers();
  results_ = std::make_unique<TBookWindowResults>(static_cast<TBookWindowCore&>(*this), *lblParents);
  if (mFindDict) mFindDict->setVisible(referArea_->hasDictionaries());
  addLookupEntries();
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
  connect(cbsearchtype, &QComboBox::currentIndexChanged, this,
          [this](int index) { Guarded(this, [&] { cbsearchtypeChange(index); }); });
  edittofind = new QComboBox(searchPanel);
  edittofind->setObjectName(QStringLiteral("edittofind"));
  edittofind->setEditable(true);
  // A long query of the history never holds the pane wider than the person makes it.
  edittofind->setMinimumWidth(kNarrowestList);
  connect(edittofind, &QComboBox::editTextChanged, this, [this] { runFindBox(); });
  // Enter keeps the text in the box's history, which the book's settings file holds.
  edittofind->setInsertPolicy(QComboBox::NoInsert);
  connect(edittofind->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    AddFindHistory(edittofind);
    Guarded(this, [this] { cloneSearch(); });
  });
  auto* searchLayout = new QHBoxLayout(searchPanel);
  searchLayout->setContentsMargins(0, 0, 0, 0);
  searchLayout->addWidget(cbsearchtype);
  searchLayout->addWidget(edittofind, 1);
  PageControl = new QTabWidget(treePanel);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  PageControl->setTabPosition(QTabWidget::South);
  connect(PageControl, &QTabWidget::currentChanged, this,
          [this](int index) { Guarded(this, [&] { PageControlChange(index); }); });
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
  connect(dicttofind->lineEdit(), &QLineEdit::returnPressed, this, [this] { AddFindHistory(dicttofind); });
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
  PopupSelection = new QMenu(this);
  PopupSelection->setObjectName(QStringLiteral("PopupSelection"));
}

void TfrmData::buildMenu() {
  // The word count of the chosen range; there is none to show before a range is chosen.
  menuwordcount = namedAction(this, "menuwordcount", QString());
  menuwordcount->setVisible(false);
  // The main viewer's breadcrumb; choosing it selects the page's node in the contents tree.
  menuparents = namedAction(this, "menuparents", QString());
  connect(menuparents, &QAction::triggered, this, [this] { Guarded(this, [this] { menuparentsClick(); }); });
  if (!desktop_) return;
  desktop_->Actions().FillMenuBar(*this, *menuBar_);
  mFindDict = findChild<QAction*>(QStringLiteral("mFindDict"), Qt::FindDirectChildrenOnly);
  for (QAction* title : menuBar_->actions()) {
    QMenu& menu = *title->menu();
    // The book's own entries: the word count and the breadcrumb after Find Dictionary, the favourites at
    // the end of their menu.
    if (title->objectName() == QLatin1String("mView")) {
      const QList<QAction*> items = menu.actions();
      const qsizetype after = items.indexOf(mFindDict) + 1;
      menu.insertActions(after > 0 && after < items.size() ? items[after] : nullptr,
                         {menuwordcount, menuparents});
    }
    if (title->objectName() == QLatin1String("mFavorites")) Annotations().setFavoritesMenu(menu);
  }
}

void TfrmData::createViewers() {
  const auto wire = [this](TTextViewer& viewer) {
    if (desktop_) viewer.setStyleList(&desktop_->Styles());
    viewer.setSystemFont(options_.systemFont.toStdU16String());
    viewer.setExternalImageViewer(options_.externalImageViewer);
    viewer.setSearchSettings(SearchSettingsOf(options_));
    if (program_) viewer.setProgramFolder(program_->ProgramFolder());
    viewer.loadfont(12, TTextViewer::kDefaultColour, u"");
    viewer.setSelectionPopup(PopupSelection);
    // Asked for each time: the lists are the book's, shared with its other windows.
    viewer.setNoteLists({[this] { return &Notes().Bookmarks; }, [this] { return &Notes().Markers; },
                         [this] { return &Notes().UserLinks; }, [this] { return &Notes().TextNotes; }});
  };
  viewer_ = new TTextViewer(*this, referArea_);
  viewer_->setObjectName(QStringLiteral("viewer"));
  wire(*viewer_);
  // Both viewers show the line under the pointer (Ctrl held) above the main viewer; each its breadcrumb
  // in its own place.
  viewer_->setBreadcrumb(lblParents, lblParents, menuparents);
  viewer_->setNoSelectionPopup(popupnoselection);
  viewer_->setBacklinkPopup(popupbacklink);
  viewer2_ = new TTextViewer(*this, referArea_);
  viewer2_->setObjectName(QStringLiteral("viewer2"));
  viewer2_->paintbox()->setObjectName(QStringLiteral("viewer2"));
  wire(*viewer2_);
  viewer2_->setBreadcrumb(referArea_->breadcrumbLabel(), lblParents);
  viewer2_->setBookButton(referArea_->bookButton());
  viewer2_->setBacklinkPopup(popupbacklink);
  viewer_->setPartner(*viewer2_);
  referArea_->setViewers(*viewer_, *viewer2_);
}

TTextFormatter* TfrmData::formatter() const {
  return viewer_->formatter();
}

void TfrmData::addLookupEntries() {
  // Each language names its own look-ups: those of the language before go.
  for (QAction* item : lookupItems_) {
    PopupSelection->removeAction(item);
    item->deleteLater();
  }
  lookupItems_.clear();
  lookupUrls_.fill(QString());
  for (int i = 0; i < kMaxLookupEntries; ++i) {
    std::u16string name, url;
    if (!GetLookupEntry(i, name, url) || name.empty() || url.empty()) break;
    lookupUrls_[std::size_t(i)] = QString::fromStdU16String(url);
    QAction* item = PopupSelection->addAction(QString::fromStdU16String(name));
    item->setData(i);
    connect(item, &QAction::triggered, this, [this, i] { Guarded(this, [&] { LookupClick(i); }); });
    lookupItems_.push_back(item);
  }
}

void TfrmData::buildPopups() {
  // With a selection: the action set's items, then the look-ups of the language. Without one: its items,
  // then the page's ancestors, made afresh each time the menu opens. Over a refer tab: its items.
  popupnoselection = new QMenu(this);
  popupnoselection->setObjectName(QStringLiteral("popupnoselection"));
  auto* tabs = new QMenu(this);
  tabs->setObjectName(QStringLiteral("Popuptabs"));
  referArea_->setTabMenu(*tabs);
  if (desktop_) {
    TSorvaneAction& actions = desktop_->Actions();
    actions.FillMenu(*this, TSorvaneAction::kSelection, *PopupSelection);
    actions.FillMenu(*this, TSorvaneAction::kNoSelection, *popupnoselection);
    actions.FillMenu(*this, TSorvaneAction::kTabs, *tabs);
    if (auto* editor = findChild<QAction*>(QStringLiteral("mIkw"), Qt::FindDirectChildrenOnly))
      editorItem_ = new TEditorItem(*editor, DetachedStarter(), this);
  }
  fixedNoSelectionItems_ = int(popupnoselection->actions().size());
  connect(popupnoselection, &QMenu::aboutToShow, this, [this] {
    Guarded(this, [this] {
      const TTextViewer& viewer = *FocusedViewer();
      const TMemIniFile* ini = programIni(program_);
      const std::u16string editor = ini ? ini->ReadString(kViewSection, kEditorKey, u"") : u"";
      if (editorItem_)
        editorItem_->prepare(viewer.book() == book_.get() ? book_.get() : nullptr, viewer.currentline(),
                             editor);
      CreateparentMenuitems(*popupnoselection);
    });
  });
  popupbacklink = new QMenu(this);
  popupbacklink->setObjectName(QStringLiteral("popupbacklink"));
}

// One table for the window's keys; the annotations bring their own (Ctrl+B, Ctrl+K, Ctrl+M, Ctrl+N, F2, F5,
// F6, F8, F9).
void TfrmData::buildShortcuts() {
  struct TShortcut {
    QKeySequence key;
    std::function<void()> run;
  };
  const auto copyExcerpt = [this] { FocusedViewer()->copyExcerpt(); };
  const TShortcut table[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_A), [this] { FocusedViewer()->selectall(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_C), [this] { FocusedViewer()->copytext(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_X), copyExcerpt},
      {QKeySequence(Qt::Key_F10), copyExcerpt},
      {QKeySequence(Qt::CTRL | Qt::Key_F), [this] { GoToFind(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_G), [this] { ShowGotoLine(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_O), [this] { mListVdbClick(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_T), [this] { toggleshowtree(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_R), [this] { toggleshowrefer(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { selectPage(1); }},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), [this] { selectPage(-1); }},
      {QKeySequence(Qt::Key_Escape), [this] { viewer_->clearselection(); }},
      {QKeySequence(Qt::Key_F3), [this] { FocusedViewer()->nextoccur(); }},
      {QKeySequence(Qt::Key_F12), [this] { FindChar(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_D), [this] { FindDictionary(nullptr); }},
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

void TfrmData::selectPage(int step) {
  const int pages = PageControl->count();
  if (pages == 0) return;
  PageControl->setCurrentIndex(((std::max(0, PageControl->currentIndex()) + step) % pages + pages) % pages);
}

TTextViewer* TfrmData::FocusedViewer() const {
  const QWidget* focus = focusWidget();
  if (focus && referArea_->referShown() && (focus == viewer2_ || viewer2_->isAncestorOf(focus)))
    return viewer2_;
  return viewer_;
}

void TfrmData::showMessage(const QString& text) {
  if (desktop_) desktop_->Dialogs().message(this, TMessageKind::Error, QStringLiteral("Error"), text);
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
    loaddbfont(file_);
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
    freePages();
    viewer_->closedoc();
    viewer2_->closedoc();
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
    showMessage(QString::fromUtf8(e.what()));
  }
  const bool writable = ini && BookSettingsWritable(ini->FileName());
  store_->Open(std::move(ini), writable, *book_.get());
}

void TfrmData::loaddbfont(const std::filesystem::path& file) {
  if (!desktop_) return;
  if (const TROMBlocks* tables = book_->attributes()) {
    for (std::int32_t i = 0; i < tables->count(); ++i) {
      const std::u16string name = tables->getname(i);
      if (name.size() < 2 || name.find(u".y") != name.size() - 2) continue;
      const std::u16string tag = name.substr(0, name.size() - 2);
      const std::u16string style = book_->getattr(book_->tagref(tag, 1), u"y");
      if (!style.empty()) desktop_->SetStyle(tag, style);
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
    showMessage(QString::fromUtf8(e.what()));
    return;
  }
  for (int i = 0; i < lines.GetCount(); ++i) {
    const std::u16string& line = lines.Get(i);
    const std::size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) continue;
    desktop_->SetStyle(std::u16string_view(line).substr(0, eq), std::u16string_view(line).substr(eq + 1));
  }
}

void TfrmData::applySettings(const TBookViewSettings& settings) {
  settings_ = settings;
  const TBookViewSettings& s = settings_;
  settings_.treewidth = std::clamp(s.treewidth, TTreeSplitter::kMinTreeWidth,
                                   std::max(TTreeSplitter::kMinTreeWidth, width() - kMinTextWidth));
  Splitter1->setTreeWidth(s.treewidth);
  edittofind->setFont(QFont(qtext(s.systemfont)));
  smallTreeFont_ = s.fontsize * 3 / 4 == s.treefontsize;
  showTree(s.showtree);
  viewer_->setdoc(*book_.get());
  viewer2_->setdoc(*book_.get());
  applyViewerSettings(s);
  BuildLeftPane();
  ApplyGridFontSize();
  if (const TMemIniFile* ini = programIni(program_)) {
    useCcg_ = ini->ReadBool(kViewSection, u"useCcg", false);
    useMingLiExt_ = ini->ReadBool(kViewSection, u"useMingLiExt", false);
    autoDict_ = ini->ReadBool(kViewSection, u"autodict", false);
    autoSearch_ = ini->ReadBool(kViewSection, u"autosearch", false);
  }
  for (TTextViewer* viewer : {viewer_, viewer2_}) {
    viewer->setUseCcg(useCcg_);
    viewer->setUseMingLiExt(useMingLiExt_);
  }
  Annotations().setCustomMarkerColours(
      {s.custommarkercolor, s.custommarkercolor1, s.custommarkercolor2, s.custommarkercolor3});
  referArea_->showRefer(true);
  referArea_->setSavedHeight(s.textviewerh);

  // A reloaded book starts its lists afresh.
  cbsearchtype->clear();
  DictMatchType->clear();
  for (std::int32_t i = 0; i < formatter()->treeschemecount(); ++i)
    cbsearchtype->addItem(QString::fromStdU16String(formatter()->treescheme(i)->caption));
  cbsearchtype->setCurrentIndex(cbsearchtype->count() > 0 ? 0 : -1);
  const QString matchTypes = translated(u"dictmatchtype");
  if (!matchTypes.isEmpty()) {
    DictMatchType->addItems(matchTypes.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))));
    DictMatchType->setCurrentIndex(0);
  }
  if (s.dictmatchtype < DictMatchType->count()) DictMatchType->setCurrentIndex(s.dictmatchtype);
  if (s.pageindex > 0 && s.pageindex < PageControl->count()) PageControl->setCurrentIndex(s.pageindex);
  SetActiveScheme(formatter()->activescheme());
  // The second viewer shows excerpts: the hits of the result tab, or the lines of a kind of note.
  referArea_->BuildReferTabs();
  // Line 0: no line saved yet. A damaged page is reported and the window opens all the same.
  Guarded(this, [&] { viewer_->goline(std::max(1, s.line), true); });
  Annotations().setUseNote(s.usenote);
}

void TfrmData::applyViewerSettings(const TBookViewSettings& s) {
  viewer_->setSystemFont(s.systemfont);
  viewer_->setDefaultTextColour(viewerColour(s.textcolor));
  viewer_->loadfont(s.fontsize, s.fontcolor == 0 ? TTextViewer::kDefaultColour : viewerColour(s.fontcolor),
                    s.systemfont);
  viewer_->setPageBackground(QColor::fromRgb(viewerColour(s.textbgcolor)));
  viewer2_->setSystemFont(s.systemfont);
  viewer2_->loadfont(s.fontsize, s.fontcolor == 0 ? TTextViewer::kDefaultColour : viewerColour(s.fontcolor),
                     s.systemfont);
  viewer2_->setPageBackground(QColor::fromRgb(viewerColour(s.textbgcolor2)));
  TTextFormatter& main = *viewer_->formatter();
  main.setconvmode(s.codeconv);
  main.setExcerptMode(false);
  // Wrapping is always on and line numbers always off when a book opens.
  viewer_->setWrap(true);
  viewer_->setParaSeparator(s.paraseperator);
  viewer_->setVertical(s.vertical);
  viewer2_->setexcerptline(s.excerptline);
  viewer_->setExcerpTType(std::uint8_t(s.excerpttype));
  viewer_->setAutoFocus(s.autofocus);
  viewer2_->setAutoFocus(s.autofocus);
}

// ---- The left pane ----

void TfrmData::BuildLeftPane() {
  const std::int32_t schemes = std::min(formatter()->treeschemecount(), kMaxPages - 1);
  const TMemIniFile* ini = BookIni();
  const QString treeFont =
      QString::fromStdU16String(ini ? ini->ReadString(kViewSection, u"treefont", u"tahoma") : u"tahoma");
  treeFont_ = treeFont;
  for (std::int32_t i = 0; i < schemes; ++i) {
    TTreeScheme& scheme = *formatter()->treescheme(i);
    if (i == 0) SetActiveScheme(&scheme);
    auto* page = new QWidget;
    PageControl->addTab(page, QString::fromStdU16String(scheme.caption));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (TFrmSearch* panel = CreateSearchPanel(scheme, page, i + 1)) layout->addWidget(panel);
    if (!isTreeScheme(scheme)) {
      createResultGrid(scheme, page, i);
      continue;
    }
    // The window is the model's parent only so that the model's errors name the book; models_ owns it.
    auto model = std::make_unique<TContentsModel>(*book_.get(), scheme.ref, this);
    model->setConversionMode(formatter()->convmode());
    model->setLinkList(scheme.linklist);
    model->setHideNoHit(settings_.hidenohit);
    // An "@" scheme names the attribute that links its entries to their parents.
    model->setSearch(&scheme.search, scheme.spec.starts_with(u'@') ? scheme.search.nametext() : u"");
    auto* tree = new TContentsView(page);
    tree->setObjectName(QStringLiteral("tree%1").arg(i + 1));
    tree->setHeaderHidden(true);
    tree->setFrameShape(QFrame::NoFrame);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QFont font(treeFont);
    font.setPointSize(settings_.treefontsize);
    tree->setFont(font);
    tree->setModel(model.get());
    layout->addWidget(tree, 1);
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, tree](const QModelIndex& current) {
              Guarded(this, [&] {
                // A node opens when it is selected.
                tree->expand(current);
                TreeFocusChanged(current);
              });
            });
    connect(model.get(), &TContentsModel::visibilityChanged, tree,
            [tree](const QModelIndex& index, bool visible) {
              tree->setRowHidden(index.row(), index.parent(), !visible);
            });
    PageContents[std::size_t(i)] = tree;
    models_.push_back(std::move(model));
  }
  CreateContextPage();
  readFindHistories();
}

TResultGrid* TfrmData::CreateGrid(QWidget* page, bool withHeader) {
  TResultGrid* grid = ResultLists().CreateGrid(page, withHeader, treeFont_, settings_.treefontsize);
  const int index = PageControl->indexOf(page);
  grid->setObjectName(QStringLiteral("grid%1").arg(index + 1));
  if (auto* layout = qobject_cast<QVBoxLayout*>(page->layout())) layout->addWidget(grid, 1);
  PageContents[std::size_t(index)] = grid;
  return grid;
}

// A token table ("~") lists tokens, a topic table ("^") topics, a scheme with ranges its hits per range.
void TfrmData::createResultGrid(TTreeScheme& scheme, QWidget* page, int index) {
  const char16_t kind = scheme.spec.empty() ? u'\0' : scheme.spec[0];
  if (kind == u'~') {
    ResultLists().HookTokenGrid(*CreateGrid(page, false), scheme);
  } else if (kind == u'^') {
    ResultLists().HookTopicGrid(*CreateGrid(page, false), scheme);
  } else {
    ResultLists().setConversionMode(formatter()->convmode());
    ResultLists().HookScopeGrid(*CreateGrid(page, true), scheme, PagePanels[std::size_t(index)]);
  }
}

void TfrmData::CreateContextPage() {
  auto* page = new QWidget;
  PageControl->addTab(page, qtext(kContextPageCaption));
  const int index = PageControl->indexOf(page);
  if (index >= kMaxPages) return;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* panel = new TFrmContext(*this, edittofind, page);
  panel->setScheme(formatter()->treescheme(0));
  panel->setObjectName(QString::fromStdU16String(std::u16string(kContextPanelName)));
  contextPanel_ = panel;
  panel->languagechanged();
  layout->addWidget(panel);
  PagePanels[std::size_t(index)] = panel;
  ResultLists().HookContextGrid(*CreateGrid(page, true), *panel);
}

TResultGrid* TfrmData::ActiveGrid() const {
  const int page = PageControl->currentIndex();
  if (page < 0 || page >= kMaxPages) return nullptr;
  return qobject_cast<TResultGrid*>(PageContents[std::size_t(page)]);
}

void TfrmData::ApplyGridFontSize() {
  gridFontSize_ = sorvane::GridFontSize(viewer_->basefontsize(), smallTreeFont_);
  ResultLists().setGridFontSize(gridFontSize_);
  if (QTreeView* tree = ActiveTree()) tree->viewport()->update();
}

void TfrmData::mSmallTreeFontClick() {
  smallTreeFont_ = !smallTreeFont_;
  ApplyGridFontSize();
}

void TfrmData::showWordCount(std::int32_t words, std::int32_t from) {
  menuwordcount->setText(wordCountText(words, from));
  menuwordcount->setVisible(true);
}

void TfrmData::readFindHistories() {
  if (!BookIni()) return;
  const auto fill = [](QComboBox* box, const std::vector<std::u16string>& lines) {
    const QSignalBlocker blocker(box);
    const QString text = box->currentText();
    box->clear();
    for (const std::u16string& line : lines) box->addItem(QString::fromStdU16String(line));
    box->setEditText(text);
  };
  // Every full-text panel keeps the same two histories; the last one read wins.
  for (const TFrmSearch* panel : PagePanels) {
    if (!qobject_cast<const TfrmFulltext*>(panel)) continue;
    const std::u16string section = panel->objectName().toStdU16String();
    if (const auto lines = ReadFindHistory(*BookIni(), section, kFindHistoryKey)) fill(edittofind, *lines);
    if (const auto lines = ReadFindHistory(*BookIni(), section, kDictHistoryKey)) fill(dicttofind, *lines);
  }
}

void TfrmData::writeFindHistories() {
  if (!BookIni() || !findHistoryChanged_) return;
  const auto itemsOf = [](const QComboBox* box) {
    std::vector<std::u16string> lines;
    for (int i = 0; i < box->count(); ++i) lines.push_back(box->itemText(i).toStdU16String());
    return lines;
  };
  const std::vector<std::u16string> finds = itemsOf(edittofind);
  const std::vector<std::u16string> dicts = itemsOf(dicttofind);
  for (const TFrmSearch* panel : PagePanels) {
    if (!qobject_cast<const TfrmFulltext*>(panel)) continue;
    const std::u16string section = panel->objectName().toStdU16String();
    WriteFindHistory(*BookIni(), section, kFindHistoryKey, finds);
    WriteFindHistory(*BookIni(), section, kDictHistoryKey, dicts);
  }
}

void TfrmData::writeMatchTypes() {
  for (const TFrmSearch* panel : PagePanels)
    if (const auto* matching = qobject_cast<const TFrmMatchSearch*>(panel))
      WriteMatchType(*BookIni(), panel->objectName().toStdU16String(), matching->matchType());
}

void TfrmData::AddFindHistory(QComboBox* box) {
  const QString text = box->currentText().trimmed();
  if (text.isEmpty()) return;
  const QSignalBlocker blocker(box);
  const int at = box->findText(text);
  if (at >= 0) box->removeItem(at);
  box->insertItem(0, text);
  box->setEditText(text);
  if (box->lineEdit()) box->lineEdit()->setCursorPosition(int(text.size()));
  findHistoryChanged_ = true;
}

void TfrmData::freePages() {
  // The pages go with the book: no page becomes the active one on the way.
  const QSignalBlocker blocker(PageControl);
  ResultLists().clear();
  while (PageControl->count() > 0) {
    QWidget* page = PageControl->widget(PageControl->count() - 1);
    PageControl->removeTab(PageControl->count() - 1);
    delete page;
  }
  PageContents.fill(nullptr);
  PagePanels.fill(nullptr);
  models_.clear();
}

TFrmSearch* TfrmData::CreateSearchPanel(TTreeScheme& scheme, QWidget* page, std::int32_t pageNumber) {
  const TPanelChoice choice = ChooseSearchPanel(scheme.spec);
  TFrmSearch* panel = nullptr;
  switch (choice.kind) {
    case TPanelKind::Fulltext:
      panel = new TfrmFulltext(*this, edittofind, page);
      break;
    case TPanelKind::Dict:
      panel = new TfrmDict(*this, edittofind, page);
      break;
    case TPanelKind::Token:
      panel = new TFrmToken(*this, edittofind, page);
      break;
    case TPanelKind::Topic:
      panel = new TFrmTopic(*this, edittofind, page);
      break;
    case TPanelKind::Key:
      panel = new TFrmKey(*this, page);
      break;
    case TPanelKind::Null:
      panel = new TFrmNull(*this, edittofind, page);
      break;
  }
  if (choice.byHitCount) scheme.mode = TSearchScheme::kByCount;
  panel->setScheme(&scheme);
  panel->setObjectName(QString::fromStdU16String(SearchPanelName(pageNumber)));
  panel->setVisible(!choice.hidden);
  panel->languagechanged();
  auto* matching = qobject_cast<TFrmMatchSearch*>(panel);
  if (matching && BookIni())
    if (const auto kept = ReadMatchType(*BookIni(), SearchPanelName(pageNumber)))
      matching->setMatchType(*kept);
  PagePanels[std::size_t(pageNumber - 1)] = panel;
  return panel;
}

TFrmSearch* TfrmData::ActivePanel() const {
  const int page = PageControl->currentIndex();
  if (page < 0 || page >= kMaxPages) return nullptr;
  return PagePanels[std::size_t(page)];
}

void TfrmData::RunSearch(const std::function<void()>& run) {
  // The pages of the book file and its pair index that the last search and its views read are let go
  // first: a window in which many queries are typed would otherwise come to hold most of both files.
  if (book_) book_->releasepages();
  Guarded(this, run);
}

void TfrmData::SearchFinished(bool resetRows) {
  const QString title = QString::fromStdU16String(book_ ? book_->title() : std::u16string());
  setWindowTitle(title);
  TFrmSearch* panel = ActivePanel();
  if (!panel || !panel->search()) return;
  const TSearch& search = *panel->search();
  TContentsModel* model = ActiveTreeModel();
  if (model && !search.hasterms() && qobject_cast<TfrmFulltext*>(panel)) {
    // A cleared search: the tree shows its nodes without counts again, the pages their text without hits.
    model->refreshHits();
    refreshViewers();
    return;
  }
  TResultGrid* grid = ActiveGrid();
  if (grid) ResultLists().ResultsChanged(*grid, resetRows);
  if (grid && panel->scheme() && !isTreeScheme(*panel->scheme()))
    statusText_ = qtext(ListOutcome(panel->scheme()->results.getcount(), search.count(),
                                    TranslateStr(u"found_matchs"), TranslateStr(u"not_found")));
  else if (search.hasterms())
    statusText_ = QString::fromStdU16String(
        HitOutcome(search.count(), TranslateStr(u"found_hits"), TranslateStr(u"not_found")));
  // A large tree is counted while the window is idle, the rows shown first.
  if (model) model->refreshHitsWhenIdle();
  referArea_->keepTabState();
  viewer_->UnlockRange();
  viewer2_->UnlockRange();
  // The pages are filled again, so that the new hits are marked where the viewers stand.
  refreshViewers();
  // The second viewer lists the search's hits.
  referArea_->showSearchResult(search.querytext());
  const double seconds = ElapsedSeconds(panel->startTime(), std::chrono::steady_clock::now());
  setWindowTitle(QString::fromStdU16String(OutcomeCaption(
      title.toStdU16String(), seconds, TranslateStr(u"seconds"), statusText_.toStdU16String())));
}

// ---- What the search panels ask ----

void TfrmData::UnlockViewer2() {
  referArea_->keepTabState();
  viewer2_->UnlockRange();
}

std::int32_t TfrmData::MainAncestor() const {
  const TTextFormatter* main = formatter();
  if (!main || main->ancestors().empty()) return 0;
  return main->ancestors().front();
}

void TfrmData::GoDocNode(std::int32_t ref) {
  if (book_) viewer_->godocnode(ref, 0);
}

void TfrmData::RefreshMainViewer() {
  if (book_) viewer_->parainvalidate();
}

int TfrmData::panelPage(const TFrmSearch& panel) const {
  const auto at = std::find(PagePanels.begin(), PagePanels.end(), &panel);
  return at == PagePanels.end() ? -1 : int(at - PagePanels.begin());
}

// A contents tree keeps its own nodes: they stand for the book's parts, not for the results, and show the
// hits under each of them.
void TfrmData::SetResultCount(const TFrmSearch& panel, std::int32_t count) {
  const int page = panelPage(panel);
  if (page < 0 || qobject_cast<QTreeView*>(PageContents[std::size_t(page)])) return;
  setGridResultCount(page, count);
}

void TfrmData::ShowFirstResult(const TFrmSearch& panel) {
  const int page = panelPage(panel);
  if (page < 0) return;
  auto* tree = qobject_cast<QTreeView*>(PageContents[std::size_t(page)]);
  if (!tree) {
    showFirstGridResult(page);
    return;
  }
  const QModelIndex first = tree->model() ? tree->model()->index(0, 0) : QModelIndex();
  if (!first.isValid()) return;
  {
    // The selection is handled once, below, even when the node was selected already.
    const QScopedValueRollback<bool> busy(syncingTree_, true);
    tree->setCurrentIndex(first);
  }
  TreeFocusChanged(first);
}

const TComponentTable* TfrmData::ComponentTable() const {
  return desktop_ ? desktop_->CharFinder().componenttable() : nullptr;
}

void TfrmData::ShowStatus(const QString& text) {
  lblStatus->setText(text);
}

// The grid's rows come from the page's results, however many the panel counted; the search's outcome has
// usually taken them already.
void TfrmData::setGridResultCount(int page, std::int32_t) {
  if (auto* grid = qobject_cast<TResultGrid*>(PageContents[std::size_t(page)]))
    ResultLists().ResultsChanged(*grid, false);
}

void TfrmData::showFirstGridResult(int page) {
  if (auto* grid = qobject_cast<TResultGrid*>(PageContents[std::size_t(page)]))
    ResultLists().ShowFirstResult(*grid);
}

void TfrmData::refreshViewers() {
  if (!book_) return;
  viewer_->forcerepaint();
  if (viewer2_->book() == book_.get()) viewer2_->forcerepaint();
}

namespace {

// Sets a view option on both viewers; the second lays out or paints again only while it shows a book.
template <typename TSet>
void setOnBoth(TTextViewer& main, TTextViewer& second, TSet set, void (TTextViewer::*redo)()) {
  for (TTextViewer* viewer : {&main, &second}) {
    set(*viewer);
    if (viewer->formatter()) (viewer->*redo)();
  }
}

}  // namespace

void TfrmData::SetWrap(bool on) {
  setOnBoth(
      *viewer_, *viewer2_, [on](TTextViewer& v) { v.setWrap(on); }, &TTextViewer::parainvalidate);
}

void TfrmData::SetParaSeparator(bool on) {
  setOnBoth(
      *viewer_, *viewer2_, [on](TTextViewer& v) { v.setParaSeparator(on); }, &TTextViewer::parainvalidate);
}

void TfrmData::SetUseCcg(bool on) {
  setOnBoth(
      *viewer_, *viewer2_, [on](TTextViewer& v) { v.setUseCcg(on); }, &TTextViewer::forcerepaint);
}

void TfrmData::SetUseMingLiExt(bool on) {
  setOnBoth(
      *viewer_, *viewer2_, [on](TTextViewer& v) { v.setUseMingLiExt(on); }, &TTextViewer::forcerepaint);
}

void TfrmData::SetOptions(const TReaderOptions& options) {
  options_ = options;
  viewer_->setExternalImageViewer(options_.externalImageViewer);
  viewer2_->setExternalImageViewer(options_.externalImageViewer);
  viewer_->setSearchSettings(SearchSettingsOf(options_));
  viewer2_->setSearchSettings(SearchSettingsOf(options_));
}

void TfrmData::ShowContextPanel(bool shown) {
  if (contextPanel_) contextPanel_->setVisible(shown);
}

bool TfrmData::ContextPanelShown() const {
  return contextPanel_ && !contextPanel_->isHidden();
}

void TfrmData::SetActiveScheme(TSearchScheme* scheme) {
  if (TTextFormatter* main = formatter()) main->setactivescheme(scheme);
  // A second viewer showing another book (a dictionary) keeps that book's search.
  if (viewer2_->formatter() && viewer2_->book() == book_.get())
    viewer2_->formatter()->setactivescheme(scheme);
}

void TfrmData::PageControlChange(int index) {
  TTextFormatter* main = formatter();
  if (!main || index < 0 || index >= main->treeschemecount()) return;
  if (index < cbsearchtype->count()) {
    const QSignalBlocker blocker(cbsearchtype);
    cbsearchtype->setCurrentIndex(index);
  }
  SetActiveScheme(main->treescheme(index));
  refreshViewers();
  // The find box's text is searched on the new page at once; the panel's search reports its outcome, which
  // brings the page's result list up to date.
  runFindBox();
}

void TfrmData::goTreeNodeByVoff(std::int32_t voff) {
  QTreeView* tree = ActiveTree();
  TContentsModel* model = ActiveTreeModel();
  // Busy: a move of the tree that comes back here while the tree is being moved goes no further.
  if (!tree || !model || !book_ || syncingTree_) return;
  std::vector<std::int32_t> path;
  book_->gettagpath(book_->treecaption(voff), voff, path);
  if (path.size() > kMaxTreeLevels) path.resize(kMaxTreeLevels);
  const QScopedValueRollback<bool> busy(syncingTree_, true);
  tree->clearSelection();
  QModelIndex node;  // the root
  for (std::size_t k = 0; k < path.size(); ++k) {
    std::int32_t index = path[k] & kOccurrenceMask;
    // Below the top the occurrence counts from the first one inside the parent.
    if (k >= 1 && (path[k - 1] & kOccurrenceMask) != 0) {
      if (TPackedList* list = book_->gettaglist(book_->decodetagref(path[k]).name)) {
        list->valuebefore(book_->resolvetagref(path[k - 1]) + 1);
        index -= list->currentindex();
      }
    }
    if (model->canFetchMore(node)) model->fetchMore(node);
    if (node.isValid()) tree->expand(node);
    const int rows = model->rowCount(node);
    if (rows == 0) break;
    node = model->index(std::clamp(index - 1, 0, rows - 1), 0, node);
  }
  if (!node.isValid()) return;
  tree->setCurrentIndex(node);
  tree->scrollTo(node);
}

void TfrmData::CreateparentMenuitems(QMenu& menu) {
  const QList<QAction*> items = menu.actions();
  for (qsizetype i = items.size() - 1; i >= fixedNoSelectionItems_; --i) {
    menu.removeAction(items[i]);
    items[i]->deleteLater();
  }
  const TTextViewer& viewer = *FocusedViewer();
  if (const TTextFormatter* shown = viewer.formatter()) {
    const std::span<const std::int32_t> ancestors = shown->ancestors();
    for (std::size_t i = 0; i < ancestors.size(); ++i) {
      const std::int32_t ref = ancestors[i];
      if (ref == 0) continue;
      const QString caption = QStringLiteral("&%1.").arg(i + 1) +
                              QString::fromStdU16String(viewer.book()->tagcaption(ref, shown->convmode(), 0));
      QAction* item = menu.addAction(caption);
      connect(item, &QAction::triggered, this, [this, ref] { Guarded(this, [&] { goParent(ref); }); });
    }
  }
  menu.addSeparator();
  QAction* go = menu.addAction(translated(u"gotreenode"));
  connect(go, &QAction::triggered, this, [this] { Guarded(this, [this] { menuparentsClick(); }); });
}

// ---- Note exchange ----

void TfrmData::ExportNotes() {
  exchange_->ExportNotes();
}

void TfrmData::ImportNotes(bool view) {
  exchange_->ImportNotes(view);
}

void TfrmData::RevertNotes() {
  exchange_->RevertNotes();
}

void TfrmData::mIkwClick() {
  if (!editorItem_ || editorItem_->run() || !desktop_) return;
  desktop_->Dialogs().message(this, TMessageKind::Warning, QStringLiteral("Warning"),
                              translated(u"editornotstarted") + u' ' + editorItem_->program());
}

void TfrmData::goParent(std::int32_t ref) {
  if (!book_) return;
  const std::int32_t line = book_->text().linebyvoff(book_->resolvetagref(ref));
  viewer_->goline(std::max(1, line - 1));
}

void TfrmData::menuparentsClick() {
  if (!book_ || viewer_->topline() < 1) return;
  goTreeNodeByVoff(book_->text().linevoff(viewer_->topline() + 3));
}

void TfrmData::TreeToRoot() {
  QTreeView* tree = ActiveTree();
  if (!tree) return;
  tree->collapseAll();
  tree->scrollToTop();
}

QTreeView* TfrmData::ActiveTree() const {
  const int page = PageControl->currentIndex();
  if (page < 0 || page >= kMaxPages) return nullptr;
  return qobject_cast<QTreeView*>(PageContents[std::size_t(page)]);
}

TContentsModel* TfrmData::ActiveTreeModel() const {
  QTreeView* tree = ActiveTree();
  return tree ? qobject_cast<TContentsModel*>(tree->model()) : nullptr;
}

void TfrmData::ExportTree(const std::filesystem::path& file) {
  TContentsModel* model = ActiveTreeModel();
  const TTreeScheme* scheme = formatter() ? formatter()->treescheme(PageControl->currentIndex()) : nullptr;
  if (!model || !scheme) return;
  const TSearch& search = scheme->search;
  TWideStringList lines;
  lines.Add(u"<PRE>");
  lines.Add(TranslateStr(u"criteria") + search.querytext());
  lines.Add(TranslateStr(u"search_distance") + u":" + IntToStr(search.wildcardgap()));
  lines.Add(TranslateStr(u"total_match") + IntToStr(search.count()));
  lines.Add(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdU16String());
  model->ExportLines(lines);
  lines.SaveToFile(file);
}

void TfrmData::ExportGrid(const std::filesystem::path& file) {
  const TResultGrid* grid = ActiveGrid();
  if (!grid) return;
  const TSearchScheme* scheme = formatter() ? formatter()->activescheme() : nullptr;
  TWideStringList lines;
  lines.Add(u"<PRE>");
  lines.Add(TranslateStr(u"criteria") + edittofind->currentText().toStdU16String());
  lines.Add(TranslateStr(u"total_match") + IntToStr(scheme ? scheme->results.getcount() : 0));
  lines.Add(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdU16String());
  if (!ResultLists().ExportLines(*grid, lines)) return;
  lines.SaveToFile(file);
}

void TfrmData::ExportResultList(const std::filesystem::path& file) {
  if (ActiveTree()) {
    ExportTree(file);
    ResetView();
  } else {
    ExportGrid(file);
  }
}

void TfrmData::TreeFocusChanged(const QModelIndex& current) {
  if (syncingTree_ || !current.isValid()) return;
  auto* model = qobject_cast<TContentsModel*>(const_cast<QAbstractItemModel*>(current.model()));
  if (!model) return;
  TTreeNodeData& node = *model->node(current);
  model->NodeTextRange(node, focusedStart_, focusedEnd_);
  showWordCount(focusedEnd_ - focusedStart_, focusedStart_);
  if (settings_.lockrange && focusedEnd_ > 0) viewer_->LockRangeByOffset(focusedStart_, focusedEnd_);
  focusedLine_ = model->FocusLine(node);
  if (focusedLine_ < 1) focusedLine_ = viewer_->formatter()->lockedfirst();
  viewer_->goline(std::max(1, focusedLine_ - 1));
  if (referArea_->tabs().current() < 0 || showLinkTarget(node)) return;
  const TFrmSearch* panel = ActivePanel();
  if (panel && panel->search() && panel->search()->hasterms())
    referArea_->followNode(focusedStart_, focusedEnd_, focusedLine_, settings_.lockrange);
}

bool TfrmData::showLinkTarget(const TTreeNodeData& node) {
  const TNodeExtra* parent = node.Parent ? node.Parent->Extra.get() : nullptr;
  if (!parent || !parent->LinkDb || std::size_t(node.Index) >= parent->LinkTargets.size()) return false;
  // The linking book is held open with this one, for as long as the window shows it.
  if (viewer2_->book() != parent->LinkDb) viewer2_->setdoc(*parent->LinkDb);
  viewer2_->godocnode_addhistory(parent->LinkTargets[std::size_t(node.Index)], 0);
  return true;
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
  if (const TTextFormatter* main = formatter()) {
    s.codeconv = main->convmode();
    s.showlineno = false;
  }
  if (viewer_->defaultfont().pointSize() > 0) s.fontsize = viewer_->defaultfont().pointSize();
  s.systemfont = viewer_->systemfont();
  s.paraseperator = viewer_->separatesParagraphs();
  s.wrap = viewer_->wraps();
  s.vertical = viewer_->isVertical();
  if (viewer_->topline() > 0) s.line = viewer_->topline();
  const std::array<std::int32_t, 4> markers = Annotations().customMarkerColours();
  s.custommarkercolor = markers[0];
  s.custommarkercolor1 = markers[1];
  s.custommarkercolor2 = markers[2];
  s.custommarkercolor3 = markers[3];
  s.pageindex = std::max(0, PageControl->currentIndex());
  const QTreeView* tree = ActiveTree();
  const TResultGrid* grid = ActiveGrid();
  s.treefont = tree   ? tree->font().family().toStdU16String()
               : grid ? grid->font().family().toStdU16String()
                      : std::u16string();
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
    writeFindHistories();
    writeMatchTypes();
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
  freePages();
  // The viewers read the book and the notes while they paint: they let go of them before they are freed.
  viewer_->closedoc();
  viewer2_->closedoc();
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
  ini->WriteBool(kViewSection, u"useCcg", viewer_->usesCcg());
  ini->WriteBool(kViewSection, u"useMingLiExt", viewer_->usesMingLiExt());
  ini->WriteBool(kViewSection, u"autodict", autoDict_);
  ini->WriteBool(kViewSection, u"autosearch", autoSearch_);
}

// ---- Requests from outside ----

void TfrmData::GoLink(const QString& link) {
  lastLink_ = link;
  if (book_ && !link.isEmpty()) {
    std::int32_t lines = 0;
    const std::int32_t ref = TTextViewer::getlocallinkid(*book_.get(), link.toStdU16String(), lines);
    if (ref != -1) viewer_->godocnode_addhistory(ref, lines);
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
  viewer_->godocnode(ref, lines);
  return true;
}

void TfrmData::PutFindText(const QString& text) {
  lastPutText_ = text;
  if (text.size() >= kMaxPutText) return;
  if (autoSearch_) SetFindText(text);
  if (autoDict_) {
    referArea_->FindDictionary(text);
    dicttofind->setFocus();
  }
}

void TfrmData::SetFindText(const QString& text) {
  findText_ = text;
  SetFindBoxText(*edittofind, text);
  runFindBox();
  edittofind->setFocus();
}

void TfrmData::runFindBox() {
  if (TFrmSearch* panel = ActivePanel()) RunSearch([panel] { panel->editTofindChange(); });
}

void TfrmData::GoToFind() {
  // Platforms that cannot move the pointer leave it where it is; the box takes the focus either way.
  QCursor::setPos(edittofind->mapToGlobal(QPoint(std::max(0, edittofind->width() - 22), 12)));
  edittofind->setFocus();
  std::u16string selected;
  if (!viewer_->hasselection() || !viewer_->selectedtext(kMaxFindSelection, false, selected)) return;
  const QString text = QString::fromStdU16String(StripTags(selected)).trimmed();
  if (text.isEmpty()) return;
  SetFindText(text);
  cloneSearch();
}

void TfrmData::LookupClick(int index) {
  if (index < 0 || index >= kMaxLookupEntries || lookupUrls_[std::size_t(index)].isEmpty()) return;
  std::u16string selected;
  viewer_->selectedtext(kMaxLookupSelection, false, selected);
  const QString folded =
      QString::fromStdU16String(folddiacritics(StripTags(selected))).left(kMaxLookupSelection);
  QString address = lookupUrls_[std::size_t(index)];
  // The selection is data in the address, never part of its syntax.
  address.replace(QStringLiteral("$_;"), QString::fromLatin1(QUrl::toPercentEncoding(folded)));
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) return;
  if (urlopener_)
    urlopener_(url);
  else
    QDesktopServices::openUrl(url);
}

void TfrmData::LanguageChanged() {
  for (TFrmSearch* panel : PagePanels)
    if (panel) panel->languagechanged();
  // A part the language has no hint for keeps the one it has (a box's hint comes with the window's texts).
  for (QWidget* part : findChildren<QWidget*>()) {
    if (part->objectName().isEmpty()) continue;
    const std::u16string key = part->objectName().toStdU16String() + u".hint";
    const std::u16string hint = TranslateStr(key);
    if (!hint.empty() && hint != key) part->setToolTip(QString::fromStdU16String(hint));
  }
  referArea_->languagechanged();
  addLookupEntries();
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
  auto dialog = std::make_unique<TfrmGotoline>(desktop_->Dialogs(), *book_.get(), *viewer_, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->SetStartLine(viewer_->currentline());
  // The place typed may lie outside the range the tree locked the viewer to.
  viewer_->UnlockRange();
  dialog->show();
  // Owned by the window from here on; it frees itself when closed.
  return dialog.release();
}

void TfrmData::mGlyphInfoClick() {
  TTextViewer& viewer = *FocusedViewer();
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
  viewer_->setAutoFocus(settings_.autofocus);
  viewer2_->setAutoFocus(settings_.autofocus);
}

void TfrmData::mListVdbClick() {
  if (TfrmMain* main = mainWindow()) main->BringToFront();
}

void TfrmData::updateClipboardWatch() const {
  if (TfrmMain* main = mainWindow()) main->SetClipboardWatch(autoDict_ || autoSearch_);
}

void TfrmData::ResetView() {
  if (!book_) return;
  if (ActiveTree()) {
    TreeToRoot();
    viewer_->UnlockRange();
    if (viewer2_->book() == book_.get()) viewer2_->UnlockRange();
    viewer_->goline(2, true);
    return;
  }
  viewer_->UnlockRange();
  viewer_->goline(1, true);
  viewer2_->UnlockRange();
  referArea_->SelectTab(TReferTabs::kResultTab);
}

void TfrmData::ToggleAutoLock() {
  settings_.lockrange = !settings_.lockrange;
  if (!settings_.lockrange) viewer_->UnlockRange();
}

void TfrmData::Hide0hit() {
  settings_.hidenohit = !settings_.hidenohit;
  for (const std::unique_ptr<TContentsModel>& model : models_) model->setHideNoHit(settings_.hidenohit);
}

void TfrmData::SetExcerptLines(std::int32_t lines) {
  if (!viewer2_->formatter()) return;
  viewer2_->setexcerptline(lines);
  settings_.excerptline = lines;
}

void TfrmData::cbsearchtypeChange(int index) {
  if (index < 0 || index >= PageControl->count()) return;
  PageControl->setCurrentIndex(index);
}

void TfrmData::UpdateMenuChecks() {
  // The marks are the action set's: it reads each from where its state lives.
  if (desktop_) desktop_->Actions().UpdateChecks(*this);
}

// ---- What the viewers ask ----

void TfrmData::replacetofind(std::u16string_view text) {
  TFrmSearch* panel = ActivePanel();
  if (!panel) {
    edittofind->setEditText(qtext(text));
    return;
  }
  RunSearch([panel, text] { panel->replacetofind(text); });
  cloneSearch();
}

void TfrmData::appendtofind(std::u16string_view text) {
  TFrmSearch* panel = ActivePanel();
  if (!panel) {
    edittofind->setEditText(edittofind->currentText() + qtext(text));
    return;
  }
  RunSearch([panel, text] { panel->appendtofind(text); });
}

void TfrmData::contentchange() {}

void TfrmData::gotreenode(std::int32_t voff) {
  goTreeNodeByVoff(voff + 1);
}

void TfrmData::autodict(TTextViewer& viewer) {
  if (FocusedViewer() == viewer2_ || referArea_->tabs().current() != TReferTabs::kDictionaryTab) return;
  FindDictionary(&viewer);
  referArea_->ShowDictControls();
}

void TfrmData::setviewer2(std::int32_t which) {
  referArea_->setviewer2(which);
}

void TfrmData::createtab(std::u16string_view caption, std::int32_t topline) {
  referArea_->createtab(caption, topline);
  // A tab made while the second viewer was hidden shows it again.
  UpdateMenuChecks();
}

void TfrmData::tabchanging() {
  referArea_->tabReferChanging();
}

// ---- What the error guard asks ----

std::optional<std::u16string> TfrmData::BookTitle() const {
  if (!book_) return std::nullopt;
  return book_->title();
}

void TfrmData::cloneSearch() {
  referArea_->mCloneTabClick();
}

void TfrmData::FindDictionary(TTextViewer* sender) {
  TTextViewer& viewer = sender ? *sender : *FocusedViewer();
  std::u16string selected;
  if (viewer.hasselection()) viewer.selectedtext(kMaxFindSelection, false, selected);
  referArea_->FindDictionary(QString::fromStdU16String(StripTags(selected)).trimmed());
}

void TfrmData::togglebookmark(std::int32_t slot) {
  Annotations().ToggleBookmark(slot);
}

void TfrmData::editbookmark(std::int32_t slot) {
  Annotations().EditBookmarkText(slot);
}

void TfrmData::setstatus(std::u16string_view text) {
  lblStatus->setText(qtext(text));
}

std::int32_t TfrmData::edituserlink(TNote& note, std::u16string_view label) {
  return Guarded(
      this, [&] { return Annotations().EditUserLink(note, label); }, 0);
}

void TfrmData::showpicture(std::u16string_view title, const QImage& picture) {
  if (!desktop_) return;
  // The title names the picture in the book; saved, it is offered under the last part of that name.
  const QString name = QString::fromStdU16String(std::u16string(title));
  const QString fileName = name.section(QRegularExpression(QStringLiteral("[\\\\/]")), -1);
  ShowPictureWindow(picture, name, fileName, desktop_->Dialogs(), this);
}

void TfrmData::messagebox(std::u16string_view text, std::u16string_view caption) {
  const QString message = qtext(text);
  // The viewers' errors (a damaged book among them) are reported like every other error of the window.
  if (caption == u"Error") {
    ReportError(this, message);
    return;
  }
  if (!desktop_) return;
  desktop_->Dialogs().message(this, TMessageKind::Warning, qtext(caption), message);
}

void TfrmData::warning(std::u16string_view text) {
  if (desktop_) desktop_->showwarning(qtext(text));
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
