/*
 * TfrmData is the window of one open book: a left pane of tab pages, with one search panel or
 * contents tree per scheme and a fixed last page, beside two text viewers stacked in a vertical
 * splitter. The constructor builds the widgets, menu and viewers. OpenBook then takes a pooled
 * hold on the book, loads its settings file, notes and styles, and applySettings wires up the
 * viewers and builds the pages. SaveSettings, which the destructor runs, writes the view settings,
 * the notes and a per-book program record, then frees the pages and the hold. The viewers call
 * back into the window for search text, status and messages.
 */
#include "app/bookwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>

#include "app/contentstree.h"
#include "app/desktop.h"
#include "app/dialogs.h"
#include "app/errorguard.h"
#include "app/pathtext.h"
#include "app/searchpanel.h"
#include "app/searchpanels.h"
#include "engine/errors.h"
#include "engine/multilingual.h"
#include "engine/search.h"
#include "engine/settings.h"
#include "engine/vdb.h"
#include "render/textformatter.h"
#include "render/textviewer.h"
#include "ui/formplacement.h"
#include "ui/formtranslation.h"

namespace sorvane {

namespace {

// These are pixel sizes. kMinViewerHeight is the least height that each of the two stacked viewers
// gets in applySettings.
constexpr int kDefaultWidth = 950;
constexpr int kDefaultHeight = 557;
constexpr int kMinWidth = 450;
constexpr int kMinHeight = 300;
constexpr int kMaxHeight = 800;
constexpr int kMinViewerHeight = 100;
// The text area keeps at least this width however wide the stored tree is.
constexpr int kMinTextWidth = 200;
// This is the longest path tail kept when a book path is stored relative to the program folder.
constexpr std::size_t kMaxStoredFileName = 1024;
// This is the caption of the fixed page that BuildLeftPane adds after the scheme pages.
constexpr std::u16string_view kContextPageCaption = u"詞形";

QString translated(std::u16string_view key) {
  return QString::fromStdU16String(TranslateStr(key));
}

// The action is parented to owner, so Qt deletes it along with the window.
QAction* namedAction(QWidget* owner, const char* name, const QString& text) {
  auto* action = new QAction(text, owner);
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

// The settings files keep colours as 0x00BBGGRR, the viewers as 0xRRGGBB.
std::uint32_t viewerColour(std::int32_t stored) {
  // Swaps the low and high bytes and drops the top byte. For example, 0x00112233 (RR=33, GG=22,
  // BB=11) becomes 0x332211.
  const auto c = std::uint32_t(stored);
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// A tree page shows a contents tree; token, topic and range schemes show result lists instead.
bool isTreeScheme(const TTreeScheme& scheme) {
  // A spec starting with '~' or '^', or any range ids, makes a list page. An empty spec with no
  // range ids counts as a tree.
  const char16_t kind = scheme.spec.empty() ? u'\0' : scheme.spec[0];
  return kind != u'~' && kind != u'^' && scheme.rangeids.getcount() == 0;
}

}  // namespace

// The order of these calls matters: createViewers uses the splitter and PopupSelection made in
// buildLayout, and addLookupEntries appends to that same menu.
TfrmData::TfrmData(TfrmDesktop* desktop) : desktop_(desktop) {
  setObjectName(QString::fromLatin1(kFormName));
  // Closing only hides the window. The destructor, and with it SaveSettings, runs only when the
  // window is deleted.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setMinimumSize(kMinWidth, kMinHeight);
  setMaximumHeight(kMaxHeight);
  resize(kDefaultWidth, kDefaultHeight);
  buildLayout();
  buildMenu();
  createViewers();
  // Without a desktop, or with no dictionaries, the dictionary bar's parts and the Find Dictionary
  // action stay hidden.
  const bool haveDictionaries = desktop_ && desktop_->DictionaryTitles.GetCount() > 0;
  if (haveDictionaries) {
    for (int i = 0; i < desktop_->DictionaryTitles.GetCount(); ++i)
      cbDict->addItem(QString::fromStdU16String(desktop_->DictionaryTitles.Get(i)));
    cbDict->setCurrentIndex(0);
  }
  for (QWidget* part : {static_cast<QWidget*>(cbDict), static_cast<QWidget*>(DictMatchType),
                        static_cast<QWidget*>(dicttofind)})
    part->setVisible(haveDictionaries);
  mFindDict->setVisible(haveDictionaries);
  addLookupEntries();
}

// Saving also releases the book hold. SaveSettings returns at once when no book is open.
TfrmData::~TfrmData() {
  SaveSettings();
}

void TfrmData::buildLayout() {
  menuBar_ = new QMenuBar(this);
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setHandleWidth(12);

  treePanel = new QWidget(Splitter1);
  treePanel->setObjectName(QStringLiteral("treePanel"));
  searchPanel = new QWidget(treePanel);
  searchPanel->setObjectName(QStringLiteral("searchPanel"));
  cbsearchtype = new QComboBox(searchPanel);
  cbsearchtype->setObjectName(QStringLiteral("cbsearchtype"));
  // The combo stays hidden, but applySettings still fills it with the scheme captions.
  cbsearchtype->hide();
  edittofind = new QComboBox(searchPanel);
  edittofind->setObjectName(QStringLiteral("edittofind"));
  edittofind->setEditable(true);
  // Every edit of the search text runs the current page's panel under the error guard. A page
  // without a panel ignores typing.
  connect(edittofind, &QComboBox::editTextChanged, this, [this] {
    if (TFrmSearch* panel = ActivePanel()) RunSearch([panel] { panel->editTofindChange(); });
  });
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
  // The main viewer above the second one.
  viewerSplitter_ = new QSplitter(Qt::Vertical, textpanels);
  auto* viewer2Bar = new QWidget(textpanels);
  btndb = new QPushButton(viewer2Bar);
  btndb->setObjectName(QStringLiteral("btndb"));
  lblparents2 = new QLabel(viewer2Bar);
  lblparents2->setObjectName(QStringLiteral("lblparents2"));
  auto* viewer2Layout = new QHBoxLayout(viewer2Bar);
  viewer2Layout->setContentsMargins(0, 0, 0, 0);
  viewer2Layout->addWidget(btndb);
  viewer2Layout->addSpacing(2);
  viewer2Layout->addWidget(lblparents2, 1);
  auto* dictBar = new QWidget(textpanels);
  cbDict = new QComboBox(dictBar);
  cbDict->setObjectName(QStringLiteral("cbDict"));
  DictMatchType = new QComboBox(dictBar);
  DictMatchType->setObjectName(QStringLiteral("DictMatchType"));
  dicttofind = new QComboBox(dictBar);
  dicttofind->setObjectName(QStringLiteral("dicttofind"));
  dicttofind->setEditable(true);
  auto* dictLayout = new QHBoxLayout(dictBar);
  dictLayout->setContentsMargins(0, 0, 0, 0);
  dictLayout->addWidget(cbDict);
  dictLayout->addWidget(DictMatchType);
  dictLayout->addWidget(dicttofind, 1);
  tabRefer = new QTabBar(textpanels);
  tabRefer->setObjectName(QStringLiteral("tabRefer"));
  lblStatus = new QLabel(textpanels);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  auto* textLayout = new QVBoxLayout(textpanels);
  textLayout->setContentsMargins(0, 0, 0, 0);
  textLayout->addWidget(lblParents);
  textLayout->addWidget(viewerSplitter_, 1);
  textLayout->addWidget(viewer2Bar);
  textLayout->addWidget(dictBar);
  textLayout->addWidget(tabRefer);
  textLayout->addWidget(lblStatus);

  // Only the text side grows when the window widens; the tree keeps its width.
  Splitter1->setStretchFactor(1, 1);
  // Splitter moves are recorded at once, so collectSettings saves the height and width the reader
  // left.
  connect(viewerSplitter_, &QSplitter::splitterMoved, this,
          [this] { ViewerSettings.textviewerh = Viewer2->height(); });
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] { treeWidth_ = treePanel->width(); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setMenuBar(menuBar_);
  layout->addWidget(Splitter1);
  // This one popup is shared by both viewers, and addLookupEntries appends the lookup items to it.
  PopupSelection = new QMenu(this);
  PopupSelection->setObjectName(QStringLiteral("PopupSelection"));
}

void TfrmData::buildMenu() {
  QMenu* view = menuBar_->addMenu(QStringLiteral("&View"));
  mShowTree = namedAction(this, "mShowTree", QStringLiteral("Show Tree"));
  mShowTree->setCheckable(true);
  mShowTree->setChecked(true);
  connect(mShowTree, &QAction::triggered, this, &TfrmData::toggleshowtree);
  mShowRefer = namedAction(this, "mShowRefer", QStringLiteral("Show Refer"));
  connect(mShowRefer, &QAction::triggered, this, &TfrmData::toggleshowrefer);
  mSmallTreeFont = namedAction(this, "mSmallTreeFont", QStringLiteral("Small Tree Font"));
  mSmallTreeFont->setCheckable(true);
  mFindDict = namedAction(this, "mFindDict", QStringLiteral("Find Dictionary"));
  // The text is filled in by TreeFocusChanged with the focused node's word count.
  menuwordcount = namedAction(this, "menuwordcount", QString());
  view->addActions({mShowTree, mShowRefer, mSmallTreeFont, mFindDict, menuwordcount});
  QMenu* notes = menuBar_->addMenu(QStringLiteral("&Notes"));
  mAddNote = namedAction(this, "mAddNote", QStringLiteral("Add Note"));
  mDeleteNote = namedAction(this, "mDeleteNote", QStringLiteral("Delete Note"));
  mSetNoteColor = namedAction(this, "mSetNoteColor", QStringLiteral("Note Colour"));
  mSetNoteBGColor = namedAction(this, "mSetNoteBGColor", QStringLiteral("Note Background"));
  notes->addActions({mAddNote, mDeleteNote, mSetNoteColor, mSetNoteBGColor});
  static constexpr const char* kMarkerNames[] = {"mcustommarker", "mcustommarker1", "mcustommarker2",
                                                 "mcustommarker3"};
  // There is one action per entry in mcustommarker, and each name is taken by index. Their data
  // later holds the marker colours from the settings. The captions count from 0.
  for (std::size_t i = 0; i < mcustommarker.size(); ++i) {
    mcustommarker[i] = namedAction(this, kMarkerNames[i], QStringLiteral("Marker %1").arg(i));
    notes->addAction(mcustommarker[i]);
  }
}

void TfrmData::createViewers() {
  // These steps are shared by both viewers. The style list is set by pointer, so styles that
  // AddStyle adds later reach both viewers.
  const auto wire = [this](TTextViewer& viewer) {
    if (desktop_) {
      viewer.stylelist = &desktop_->StyleList;
      viewer.systemfont = desktop_->SystemFont.toStdU16String();
      viewer.externalimageviewer = desktop_->ExternalImageViewer;
    }
    // A size-12 default font is used until applyViewerSettings loads the book's own font.
    viewer.loadfont(12, TTextViewer::kDefaultColour, u"");
    viewer.popupselection = PopupSelection;
    // Asked for each time: the lists are the window's own for as long as it lives.
    viewer.bookmarks = [this] { return &Notes.Bookmarks; };
    viewer.markers = [this] { return &Notes.Markers; };
    viewer.userlinks = [this] { return &Notes.UserLinks; };
    viewer.textnotes = [this] { return &Notes.TextNotes; };
  };
  Viewer = new TTextViewer(*this, viewerSplitter_);
  Viewer->setObjectName(QStringLiteral("viewer"));
  wire(*Viewer);
  Viewer->parentlabel = lblParents;
  Viewer->parentmenuitem = menuwordcount;
  Viewer2 = new TTextViewer(*this, viewerSplitter_);
  Viewer2->setObjectName(QStringLiteral("viewer2"));
  Viewer2->paintbox()->setObjectName(QStringLiteral("viewer2"));
  wire(*Viewer2);
  Viewer2->parentlabel = lblparents2;
  Viewer2->dbbutton = btndb;
  // This links the pair: Viewer names Viewer2 as its partner, and Viewer2 names Viewer as its
  // master.
  Viewer->partner = Viewer2;
  Viewer2->master = Viewer;
}

// The schemes and trees are taken from the main viewer's formatter.
TTextFormatter* TfrmData::formatter() const {
  return Viewer->formatter();
}

void TfrmData::addLookupEntries() {
  for (int i = 0; i < kMaxLookupEntries; ++i) {
    std::u16string name, url;
    // Entries are read from index 0 upward, and the first missing or incomplete one ends the list.
    // Each menu item's data holds its index into LookupUrls.
    if (!GetLookupEntry(i, name, url) || name.empty() || url.empty()) break;
    LookupUrls[std::size_t(i)] = QString::fromStdU16String(url);
    QAction* item = PopupSelection->addAction(QString::fromStdU16String(name));
    item->setData(i);
  }
}

void TfrmData::showMessage(const QString& text) {
  // Without a desktop, the message is not shown.
  if (desktop_) desktop_->Dialogs().message(this, TMessageKind::Error, QStringLiteral("Error"), text);
}

// ---- Opening ----

bool TfrmData::OpenBook(const std::filesystem::path& file) {
  // Opening a file that is already open shares the one pooled book. On failure the window keeps
  // its current book and false is returned.
  TBookRef book = TBookRef::Open(file);
  if (!book) return false;
  book_ = std::move(book);
  file_ = book_->filename();
  std::error_code ec;
  const std::filesystem::path folder = file.parent_path();
  // Appending "" adds a trailing separator. A bare file name has no parent, so the current folder
  // is used.
  book_->setbookfolder(folder.empty() ? std::filesystem::current_path(ec) / "" : folder / "");
  TranslateForm(*this);
  const std::string identifier = book_->identifier();
  // Placement is read under the book's identifier, the same key that writeProgramRecord saves it
  // under.
  LoadFormPlacement(*this, QString::fromLatin1(identifier.data(), qsizetype(identifier.size())));
  // This runs outside the try block: a settings file that fails to load is only reported, and the
  // book still opens.
  loaddbini(file_);
  try {
    loaddbfont(file_);
    setWindowTitle(QString::fromStdU16String(book_->title()));
    TBookViewSettings defaults;
    defaults.treewidth = treeWidth_;
    defaults.systemfont = desktop_ ? desktop_->SystemFont.toStdU16String() : defaults.systemfont;
    // By default the second viewer takes half of the splitter's current height.
    defaults.textviewerh = viewerSplitter_->height() / 2;
    defaults.dictmatchtype = DictMatchType->currentIndex();
    // When the settings file is missing, an empty file is read in its place.
    const TMemIniFile empty(std::filesystem::path{});
    applySettings(ReadViewSettings(bookIni_ ? *bookIni_ : empty, SettingsIni.get(), defaults));
  } catch (...) {
    // A book that cannot be shown leaves its settings file as it was: half-applied settings are not saved.
    bookIni_.reset();
    freePages();
    book_.reset();
    // The window is emptied first, and then the error still reaches the caller.
    throw;
  }
  return true;
}

void TfrmData::loaddbini(const std::filesystem::path& file) {
  bookIni_.reset();
  try {
    // Notes are loaded only when the file opened. The earlier reset means a failed load never
    // keeps the previous book's file.
    bookIni_ = OpenBookSettings(file, desktop_ && desktop_->ReadOnlyMedium);
    LoadBookNotes(*bookIni_, Notes);
  } catch (const EEngineError& e) {
    // The reader's notes are in that file: without it nothing is written back, so it is never replaced by
    // an empty one.
    bookIni_.reset();
    showMessage(QString::fromUtf8(e.what()));
  }
}

void TfrmData::loaddbfont(const std::filesystem::path& file) {
  if (!desktop_) return;
  // First, each attribute table named <tag>.y adds a style for <tag>, taken from the y attribute
  // at tagref(tag, 1). For example, table "p.y" gives tag "p".
  if (const TROMBlocks* tables = book_->attributes()) {
    for (std::int32_t i = 0; i < tables->count(); ++i) {
      const std::u16string name = tables->getname(i);
      // A name must end in ".y", and find must see no earlier ".y" in it.
      if (name.size() < 2 || name.find(u".y") != name.size() - 2) continue;
      const std::u16string tag = name.substr(0, name.size() - 2);
      const std::u16string style = book_->getattr(book_->tagref(tag, 1), u"y");
      if (!style.empty()) AddStyle(tag, style);
    }
  }
  // Next comes a side file: the book path minus its last four characters, plus _style.txt. For
  // example, books/a.vdb gives books/a_style.txt. Its tag=style lines replace the styles taken
  // from the tables, and lines without '=' are skipped.
  std::u16string styleName = PathToU16(file);
  if (styleName.size() < 4) return;
  styleName.resize(styleName.size() - 4);
  styleName += u"_style.txt";
  const std::filesystem::path styleFile = U16ToPath(styleName);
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
    AddStyle(std::u16string_view(line).substr(0, eq), std::u16string_view(line).substr(eq + 1));
  }
}

void TfrmData::AddStyle(std::u16string_view tag, std::u16string_view style) {
  // Replaces the entry whose name is tag, or appends a new one. So a tag keeps a single style, and
  // the last call wins.
  TWideStringList& list = desktop_->StyleList;
  const std::u16string item = std::u16string(tag) + u"=" + std::u16string(style);
  const int at = list.IndexOfName(tag);
  if (at >= 0)
    list.Put(at, item);
  else
    list.Add(item);
}

void TfrmData::applySettings(const TBookViewSettings& s) {
  ViewerSettings = s;
  LockRange = s.lockrange;
  DefaultNoteColor = s.defaultnotecolor;
  DefaultNoteBgColor = s.defaultnotebgcolor;
  DefaultBookmarkColor = s.defaultbookmarkcolor;
  HideNoHit = s.hidenohit;
  // This keeps at least kMinTextWidth for the text. At width 950, a stored tree width of 900
  // becomes 750. A window narrower than 200 gives the tree 0.
  treeWidth_ = std::min(s.treewidth, std::max(0, width() - kMinTextWidth));
  Splitter1->setSizes({treeWidth_, std::max(0, width() - treeWidth_)});
  edittofind->setFont(QFont(QString::fromStdU16String(s.systemfont)));
  TreeFontSize = s.treefontsize;
  TreeFontColor = s.treefontcolor;
  // The small-font item is checked when the tree size is three quarters of the text size, in
  // integer arithmetic. For example, fontsize 12 checks it for treefontsize 9.
  mSmallTreeFont->setChecked(s.fontsize * 3 / 4 == TreeFontSize);
  // The pane is built hidden and shown by the toggle, so that the menu check follows.
  TreeShown = !s.showtree;
  // ReferShown starts true, and Viewer2 is not toggled here, so the second viewer keeps the
  // visibility it was built with.
  ReferShown = true;
  toggleshowtree();
  // Both viewers show the same pooled book, and they get it before BuildLeftPane builds the pages
  // from the formatter's schemes.
  Viewer->setdoc(*book_.get());
  Viewer2->setdoc(*book_.get());
  applyViewerSettings(s);
  BuildLeftPane();
  // These four switches come from the program settings, not the book's settings. Without a program
  // file they keep their current values.
  if (SettingsIni) {
    useCcg_ = SettingsIni->ReadBool(kViewSection, u"useCcg", false);
    useMingLiExt_ = SettingsIni->ReadBool(kViewSection, u"useMingLiExt", false);
    AutoDict = SettingsIni->ReadBool(kViewSection, u"autodict", false);
    AutoSearch = SettingsIni->ReadBool(kViewSection, u"autosearch", false);
  }
  Viewer->useccg = Viewer2->useccg = useCcg_;
  Viewer->usemingliext = Viewer2->usemingliext = useMingLiExt_;
  AutoFocus = s.autofocus;
  ExcerptLineSetting = s.excerptline;
  LastMarkerColor = s.lastmarkercolor;
  const std::array<std::int32_t, 4> markerColours = {s.custommarkercolor, s.custommarkercolor1,
                                                     s.custommarkercolor2, s.custommarkercolor3};
  for (std::size_t i = 0; i < mcustommarker.size(); ++i) mcustommarker[i]->setData(markerColours[i]);
  // Both heights are kept at kMinViewerHeight or more. With a 400-pixel splitter and a stored 350,
  // the second viewer gets 300 and the main one 100. A stored 20 gives 100 and 300.
  const int textHeight = std::max(viewerSplitter_->height(), 2 * kMinViewerHeight);
  int secondHeight = std::min(s.textviewerh, textHeight - kMinViewerHeight);
  secondHeight = std::max(secondHeight, kMinViewerHeight);
  viewerSplitter_->setSizes({textHeight - secondHeight, secondHeight});

  // A reloaded book starts its lists afresh.
  cbsearchtype->clear();
  DictMatchType->clear();
  while (tabRefer->count() > 0) tabRefer->removeTab(0);
  for (std::int32_t i = 0; i < formatter()->treeschemecount(); ++i)
    cbsearchtype->addItem(QString::fromStdU16String(formatter()->treescheme(i)->caption));
  // Index -1 leaves nothing selected when the book has no schemes.
  cbsearchtype->setCurrentIndex(cbsearchtype->count() > 0 ? 0 : -1);
  const QString matchTypes = translated(u"dictmatchtype");
  if (!matchTypes.isEmpty()) {
    // The translated text holds one match type per line, whatever line break it uses.
    DictMatchType->addItems(matchTypes.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))));
    DictMatchType->setCurrentIndex(0);
  }
  // A stored index beyond the loaded types keeps the first type selected.
  if (s.dictmatchtype < DictMatchType->count()) DictMatchType->setCurrentIndex(s.dictmatchtype);
  // Page 0 is already current, so only a later page that exists is restored.
  if (s.pageindex > 0 && s.pageindex < PageControl->count()) PageControl->setCurrentIndex(s.pageindex);
  tabRefer->addTab(translated(u"resulttab"));
  tabRefer->addTab(translated(u"bookmarkstab"));
  tabRefer->addTab(translated(u"markerstab"));
  tabRefer->addTab(translated(u"userlinkstab"));
  tabRefer->addTab(translated(u"textnotestab"));
  // A sixth tab is added only when the desktop has dictionaries.
  if (desktop_ && desktop_->DictionaryTitles.GetCount() > 0) tabRefer->addTab(QStringLiteral("Dicttab"));
  // The second viewer shows excerpts: the hits of the result tab, or the lines of a kind of note.
  Viewer2->formatter()->ExcerptMode = true;
  Viewer2->setExcerpTType(5);
  // The second viewer follows the scheme and search that BuildLeftPane made active for scheme 0.
  Viewer2->formatter()->activescheme = formatter()->activescheme;
  Viewer2->formatter()->activesearch = formatter()->activesearch;
  // Line 0: no line saved yet. A damaged page is reported and the window opens all the same.
  Guarded(this, [&] { Viewer->goline(std::max(1, s.line), true); });
  UseNote = s.usenote;
  // The four note actions are enabled or disabled together, following UseNote.
  for (QAction* item : {mAddNote, mDeleteNote, mSetNoteColor, mSetNoteBGColor}) item->setEnabled(UseNote);
}

void TfrmData::applyViewerSettings(const TBookViewSettings& s) {
  Viewer->systemfont = s.systemfont;
  Viewer->defaulttextcolour = viewerColour(s.textcolor);
  // A stored font colour of 0 means the viewer's default colour is used. Any other value is
  // converted from the stored BGR order.
  Viewer->loadfont(s.fontsize, s.fontcolor == 0 ? TTextViewer::kDefaultColour : viewerColour(s.fontcolor),
                   s.systemfont);
  Viewer->background = Viewer->savedbackground = QColor::fromRgb(viewerColour(s.textbgcolor));
  Viewer2->systemfont = s.systemfont;
  Viewer2->loadfont(s.fontsize, s.fontcolor == 0 ? TTextViewer::kDefaultColour : viewerColour(s.fontcolor),
                    s.systemfont);
  Viewer2->background = Viewer2->savedbackground = QColor::fromRgb(viewerColour(s.textbgcolor2));
  TTextFormatter& main = *Viewer->formatter();
  main.convmode = s.codeconv;
  main.ExcerptMode = false;
  // Wrapping is always on and line numbers always off when a book opens.
  Viewer->autowrap = true;
  Viewer->paraseparator = s.paraseperator;
  Viewer2->setexcerptline(s.excerptline);
  Viewer->setExcerpTType(std::uint8_t(s.excerpttype));
  Viewer->autofocus = Viewer2->autofocus = s.autofocus;
}

// ---- The left pane ----

void TfrmData::BuildLeftPane() {
  // One page is reserved for the fixed last page, so at most kMaxPages - 1 schemes get a page, and
  // later schemes get none.
  const std::int32_t schemes = std::min(formatter()->treeschemecount(), kMaxPages - 1);
  const TMemIniFile* ini = bookIni_.get();
  const QString treeFont =
      QString::fromStdU16String(ini ? ini->ReadString(kViewSection, u"treefont", u"tahoma") : u"tahoma");
  for (std::int32_t i = 0; i < schemes; ++i) {
    TTreeScheme& scheme = *formatter()->treescheme(i);
    // Scheme 0 becomes the main formatter's active scheme and search.
    if (i == 0) {
      formatter()->activescheme = &scheme;
      formatter()->activesearch = &scheme.search;
    }
    auto* page = new QWidget;
    PageControl->addTab(page, QString::fromStdU16String(scheme.caption));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Page numbers start at 1 for the panel's name. Schemes with list panels get null here and add
    // no panel.
    if (TFrmSearch* panel = CreateSearchPanel(scheme, page, i + 1)) layout->addWidget(panel);
    // A list page gets only its panel, which the stretch pushes to the top.
    if (!isTreeScheme(scheme)) {
      layout->addStretch(1);
      continue;
    }
    // The window is the model's parent only so that the model's errors name the book; models_ owns it.
    auto model = std::make_unique<TContentsModel>(*book_.get(), scheme.ref, this);
    model->setConversionMode(formatter()->convmode);
    model->setLinkList(scheme.linklist);
    model->setHideNoHit(HideNoHit);
    // An "@" scheme names the attribute that links its entries to their parents.
    model->setSearch(&scheme.search, scheme.spec.starts_with(u'@') ? scheme.search.nametext() : u"");
    auto* tree = new QTreeView(page);
    tree->setObjectName(QStringLiteral("tree%1").arg(i + 1));
    tree->setHeaderHidden(true);
    tree->setFrameShape(QFrame::NoFrame);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QFont font(treeFont);
    font.setPointSize(TreeFontSize);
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
    // Rows that the model reports as not visible are hidden in the view, row by row under their
    // parent.
    connect(model.get(), &TContentsModel::visibilityChanged, tree,
            [tree](const QModelIndex& index, bool visible) {
              tree->setRowHidden(index.row(), index.parent(), !visible);
            });
    // PageContents and PagePanels are indexed by page from 0, which lets ActiveTree and
    // ActivePanel read them by the current tab.
    PageContents[std::size_t(i)] = tree;
    // freePages deletes the pages, and their trees with them, before it clears models_, so no view
    // is left with a freed model.
    models_.push_back(std::move(model));
  }
  PageControl->addTab(new QWidget, QString::fromStdU16String(std::u16string(kContextPageCaption)));
}

void TfrmData::freePages() {
  // Pages are removed from the last one, so each index is valid when it is read. Deleting a page
  // also deletes its tree and panel, its Qt children, and then the lookup tables are nulled.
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
    case TPanelKind::Null:
      panel = new TFrmNull(*this, edittofind, page);
      break;
    default:
      // The list panels come with their result lists.
      return nullptr;
  }
  // A scheme chosen by hit count switches its search to kByCount before the panel uses it.
  if (choice.byHitCount) scheme.mode = TSearchScheme::kByCount;
  panel->scheme = &scheme;
  panel->setObjectName(QString::fromStdU16String(SearchPanelName(pageNumber)));
  panel->setVisible(!choice.hidden);
  panel->languagechanged();
  // pageNumber starts at 1, so page 1 fills PagePanels[0].
  PagePanels[std::size_t(pageNumber - 1)] = panel;
  return panel;
}

TFrmSearch* TfrmData::ActivePanel() const {
  // The fixed page, list pages and any index past kMaxPages give null.
  const int page = PageControl->currentIndex();
  if (page < 0 || page >= kMaxPages) return nullptr;
  return PagePanels[std::size_t(page)];
}

void TfrmData::RunSearch(const std::function<void()>& run) {
  // Each search runs under Guarded, so an error is reported and the window carries on.
  Guarded(this, run);
}

void TfrmData::SearchFinished(bool) {
  // The title is first reset to the book's title. After a search with terms, the elapsed time and
  // StatusText are added to it.
  const QString title = QString::fromStdU16String(book_ ? book_->title() : std::u16string());
  setWindowTitle(title);
  TFrmSearch* panel = ActivePanel();
  if (!panel || !panel->search()) return;
  const TSearch& search = *panel->search();
  TContentsModel* model = ActiveTreeModel();
  if (model && !search.hasterms() && qobject_cast<TfrmFulltext*>(panel)) {
    // A cleared search: the tree shows its nodes without counts again.
    model->refreshHits();
    Viewer->update();
    Viewer2->update();
    return;
  }
  // Without terms, StatusText keeps the previous search's text for the title below.
  if (search.hasterms())
    StatusText = QString::fromStdU16String(
        HitOutcome(search.count(), TranslateStr(u"found_hits"), TranslateStr(u"not_found")));
  Viewer2->update();
  if (model) model->refreshHits();
  // Both viewers drop any locked range once the results are in.
  Viewer->UnlockRange();
  Viewer2->UnlockRange();
  const double seconds = ElapsedSeconds(panel->startTime(), std::chrono::steady_clock::now());
  setWindowTitle(QString::fromStdU16String(OutcomeCaption(
      title.toStdU16String(), seconds, TranslateStr(u"seconds"), StatusText.toStdU16String())));
}

void TfrmData::TreeToRoot() {
  QTreeView* tree = ActiveTree();
  // Does nothing when the current page has no tree.
  if (!tree) return;
  tree->collapseAll();
  tree->scrollToTop();
}

QTreeView* TfrmData::ActiveTree() const {
  const int page = PageControl->currentIndex();
  if (page < 0 || page >= kMaxPages) return nullptr;
  // qobject_cast gives null for an empty slot, so list pages and the fixed page have no tree.
  return qobject_cast<QTreeView*>(PageContents[std::size_t(page)]);
}

TContentsModel* TfrmData::ActiveTreeModel() const {
  QTreeView* tree = ActiveTree();
  return tree ? qobject_cast<TContentsModel*>(tree->model()) : nullptr;
}

void TfrmData::ExportTree(const std::filesystem::path& file) {
  TContentsModel* model = ActiveTreeModel();
  // The tab index equals the scheme index, because BuildLeftPane adds page i for scheme i.
  const TTreeScheme* scheme = formatter() ? formatter()->treescheme(PageControl->currentIndex()) : nullptr;
  if (!model || !scheme) return;
  const TSearch& search = scheme->search;
  const auto number = [](std::int64_t n) { return QString::number(n).toStdU16String(); };
  TWideStringList lines;
  // The file starts with a header of the criteria, search distance, hit count and time, followed
  // by the model's lines.
  lines.Add(u"<PRE>");
  lines.Add(TranslateStr(u"criteria") + search.querytext());
  lines.Add(TranslateStr(u"search_distance") + u":" + number(search.wildcardgap()));
  lines.Add(TranslateStr(u"total_match") + number(search.count()));
  lines.Add(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdU16String());
  model->ExportLines(lines);
  lines.SaveToFile(file);
}

void TfrmData::TreeFocusChanged(const QModelIndex& current) {
  if (SyncingTree || !current.isValid()) return;
  auto* model = qobject_cast<TContentsModel*>(const_cast<QAbstractItemModel*>(current.model()));
  if (!model) return;
  TTreeNodeData& node = *model->node(current);
  // The node's text range gives the menu text. For example, start 120 and end 450 show "wc:330
  // (from:120)".
  model->NodeTextRange(node, FocusedStart, FocusedEnd);
  menuwordcount->setText(QStringLiteral("wc:%1 (from:%2)").arg(FocusedEnd - FocusedStart).arg(FocusedStart));
  // The range is locked only when locking is on and the node has text.
  if (LockRange && FocusedEnd > 0) Viewer->LockRangeByOffset(FocusedStart, FocusedEnd);
  FocusedLine = model->FocusLine(node);
  // A node without its own line falls back to the first line of the locked range.
  if (FocusedLine < 1) FocusedLine = Viewer->formatter()->lockedfirst;
  Viewer->goline(std::max(1, FocusedLine - 1));
}

// ---- Showing and hiding ----

void TfrmData::toggleshowtree() {
  TreeShown = !TreeShown;
  treePanel->setVisible(TreeShown);
  mShowTree->setChecked(TreeShown);
}

void TfrmData::toggleshowrefer() {
  // The Show Refer action is not checkable, so only the viewer's visibility flips.
  ReferShown = !ReferShown;
  Viewer2->setVisible(ReferShown);
}

// ---- Saving ----

TBookViewSettings TfrmData::collectSettings() const {
  // This starts from the settings applied at open, plus the recorded splitter moves, so fields the
  // window does not track are written back unchanged.
  TBookViewSettings s = ViewerSettings;
  s.dictmatchtype = DictMatchType->currentIndex();
  s.excerptline = ExcerptLineSetting;
  s.treefontsize = TreeFontSize;
  s.treefontcolor = TreeFontColor;
  if (const TTextFormatter* main = formatter()) {
    s.codeconv = main->convmode;
    // Line numbers are saved as off, to match how a book always opens.
    s.showlineno = false;
  }
  // A font set in pixels reports pointSize -1, so the stored size is kept.
  if (Viewer->defaultfont().pointSize() > 0) s.fontsize = Viewer->defaultfont().pointSize();
  s.systemfont = Viewer->systemfont;
  s.paraseperator = Viewer->paraseparator;
  s.wrap = Viewer->autowrap;
  s.vertical = Viewer->vertical;
  // A topline of 0 keeps the stored line.
  if (Viewer->topline() > 0) s.line = Viewer->topline();
  s.treewidth = treeWidth_;
  s.hidenohit = HideNoHit;
  s.showtree = TreeShown;
  s.lockrange = LockRange;
  s.lastmarkercolor = LastMarkerColor;
  s.custommarkercolor = mcustommarker[0]->data().toInt();
  s.custommarkercolor1 = mcustommarker[1]->data().toInt();
  s.custommarkercolor2 = mcustommarker[2]->data().toInt();
  s.custommarkercolor3 = mcustommarker[3]->data().toInt();
  s.defaultnotecolor = DefaultNoteColor;
  s.defaultnotebgcolor = DefaultNoteBgColor;
  s.defaultbookmarkcolor = DefaultBookmarkColor;
  // When no tab is current (-1), page 0 is saved.
  s.pageindex = std::max(0, PageControl->currentIndex());
  s.usenote = UseNote;
  s.autofocus = AutoFocus;
  const QTreeView* tree = ActiveTree();
  // With a list page current, the tree font is saved empty.
  s.treefont = tree ? tree->font().family().toStdU16String() : std::u16string();
  return s;
}

bool TfrmData::SaveSettings() {
  // Without a book there is nothing to save, and that counts as success.
  if (!book_) return true;
  bool saved = true;
  if (bookIni_) {
    WriteViewSettings(*bookIni_, collectSettings());
    WriteBookNotes(*bookIni_, Notes);
    try {
      // A failed write returns false and is reported, but the book is still released below.
      bookIni_->UpdateFile();
    } catch (const EEngineError& e) {
      saved = false;
      showMessage(QString::fromUtf8(e.what()));
    }
    // After this call book_ is also reset, so a second call returns at once.
    bookIni_.reset();
  }
  // The program record needs book_ for its identifier, so it is written before the hold is
  // released.
  writeProgramRecord();
  freePages();
  book_.reset();
  return saved;
}

void TfrmData::writeProgramRecord() {
  if (!SettingsIni) return;
  const std::string id = book_->identifier();
  const std::u16string section(id.begin(), id.end());
  // The book's section is erased first, so keys from earlier writes do not linger.
  SettingsIni->EraseSection(section);
  SaveFormPlacement(*this, QString::fromStdU16String(section));
  std::u16string name = PathToU16(file_);
  const std::u16string programFolder = PathToU16(AppDir);
  // A book under the program folder is kept relative to it, so the folder can move with its books.
  if (!programFolder.empty() && programFolder.back() == u'/' && name.starts_with(programFolder)) {
    std::u16string relative(1, u'.');
    relative += std::u16string_view(name).substr(programFolder.size() - 1, kMaxStoredFileName);
    name = std::move(relative);
  }
  SettingsIni->WriteString(section, u"dbfile", name);
  SettingsIni->WriteString(
      section, u"lastaccess",
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdU16String());
  // This is true once closeEvent has run for this window.
  SettingsIni->WriteBool(section, u"using", ClosedByUser);
  SettingsIni->WriteInteger(section, u"treewidth", treeWidth_);
  SettingsIni->WriteBool(kViewSection, u"useCcg", Viewer->useccg);
  SettingsIni->WriteBool(kViewSection, u"useMingLiExt", Viewer->usemingliext);
  SettingsIni->WriteBool(kViewSection, u"autodict", AutoDict);
  SettingsIni->WriteBool(kViewSection, u"autosearch", AutoSearch);
}

// ---- Requests from outside ----

void TfrmData::GoLink(const QString& link) {
  // Only records the link; GoLocalLinkId writes lastLink_ as well.
  lastLink_ = link;
}

bool TfrmData::GoLocalLinkId(const QString& id) {
  // Records the id and reports that no local link was followed.
  lastLink_ = id;
  return false;
}

void TfrmData::PutFindText(const QString& text) {
  lastPutText_ = text;
}

void TfrmData::SetFindText(const QString& text) {
  findText_ = text;
}

void TfrmData::LanguageChanged() {
  for (TFrmSearch* panel : PagePanels)
    if (panel) panel->languagechanged();
}

// ---- What the viewers ask ----

void TfrmData::replacetofind(std::u16string_view text) {
  TFrmSearch* panel = ActivePanel();
  // With no panel on the current page, the text goes straight into the search box. Its
  // editTextChanged handler then finds no panel and runs nothing.
  if (!panel) {
    edittofind->setEditText(QString::fromStdU16String(std::u16string(text)));
    return;
  }
  // text is captured as a view, so the caller's characters must stay valid while the lambda runs.
  RunSearch([panel, text] { panel->replacetofind(text); });
}

void TfrmData::appendtofind(std::u16string_view text) {
  TFrmSearch* panel = ActivePanel();
  if (!panel) {
    // Appends to whatever is typed. The change fires editTextChanged, just as typing would.
    edittofind->setEditText(edittofind->currentText() + QString::fromStdU16String(std::u16string(text)));
    return;
  }
  RunSearch([panel, text] { panel->appendtofind(text); });
}

void TfrmData::contentchange() {}

void TfrmData::gotreenode(std::int32_t) {}

void TfrmData::autodict(TTextViewer&) {}

void TfrmData::setviewer2(std::int32_t) {}

void TfrmData::createtab(std::u16string_view, std::int32_t) {}

void TfrmData::tabchanging() {}

void TfrmData::togglebookmark(std::int32_t) {}

void TfrmData::editbookmark(std::int32_t) {}

void TfrmData::setstatus(std::u16string_view text) {
  lblStatus->setText(QString::fromStdU16String(std::u16string(text)));
}

std::int32_t TfrmData::edituserlink(TNote&, std::u16string_view) {
  return 0;
}

void TfrmData::showpicture(std::u16string_view, const QImage&) {}

void TfrmData::messagebox(std::u16string_view text, std::u16string_view caption) {
  const QString message = QString::fromStdU16String(std::u16string(text));
  // The viewers' errors (a damaged book among them) are reported like every other error of the window.
  if (caption == u"Error") {
    ReportError(this, message);
    return;
  }
  // Other captions are shown as warnings, and only when there is a desktop.
  if (!desktop_) return;
  desktop_->Dialogs().message(this, TMessageKind::Warning, QString::fromStdU16String(std::u16string(caption)),
                              message);
}

void TfrmData::warning(std::u16string_view text) {
  if (desktop_) desktop_->showwarning(QString::fromStdU16String(std::u16string(text)));
}

void TfrmData::closeEvent(QCloseEvent* event) {
  // The settings are written when the window is freed, once its close has run its course.
  ClosedByUser = true;
  event->accept();
  // The signal is sent after the close is accepted. The window is not deleted on close, so it is
  // still alive for whoever handles closed.
  emit closed(this);
}

}  // namespace sorvane
