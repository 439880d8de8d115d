/*
 * Builds the window's popup menus, which the widget owns, and keeps the items that change at run
 * time. The action set fills the menus first; FixedItemsFilled must then run once to count the
 * no-selection menu's fixed items, because every later show of that menu rebuilds only the items
 * past that count. AddLookupEntries replaces the selection menu's look-ups on each change of
 * language, and LookupClick turns the main viewer's selection into an http or https address. The
 * breadcrumb action and the ancestor items move the tree and the main viewer through
 * goTreeNodeByVoff and goParent.
 */
#include "app/bookwindow/bookwindowmenus.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>
#include <QWidget>
#include <span>

#include "app/bookwindow/bookwindowcontents.h"
#include "app/bookwindow/bookwindowparts.h"
#include "app/bookwindow/bookwindowsearch.h"
#include "app/bookwindow/bookwindowviewers.h"
#include "app/bookwindow/editoritem.h"
#include "app/bookwindow/outsideeditor.h"
#include "app/common/booksettings.h"
#include "app/common/dialogs.h"
#include "app/common/errorguard.h"
#include "engine/diacritic.h"
#include "engine/multilingual.h"
#include "engine/settings.h"
#include "engine/vdb.h"
#include "engine/widetext.h"
#include "render/textformatter.h"
#include "render/textviewer.h"
#include "ui/texts.h"

namespace sorvane {

namespace {

// At most this many characters of the selection go into a look-up address.
constexpr std::int32_t kMaxLookupSelection = 9;

QMenu& namedMenu(QWidget& owner, const char* name) {
  // The owner is the parent and frees the menu; the object name is the one given here.
  auto* menu = new QMenu(&owner);
  menu->setObjectName(QString::fromLatin1(name));
  return *menu;
}

QAction& namedAction(QWidget& owner, const char* name) {
  auto* action = new QAction(&owner);
  action->setObjectName(QString::fromLatin1(name));
  return *action;
}

// The View menu's word count of a range: its length in positions and where it starts.
QString wordCountText(std::int32_t words, std::int32_t from) {
  const std::u16string text = translated(u"wordcount", u"wc:%d (from:%d)").toStdU16String();
  // Each formatlocalized call fills one %d in turn, words first, so 330 from 120 gives "wc:330
  // (from:120)" with the default text.
  return qtext(formatlocalized(formatlocalized(text, IntToStr(words)), IntToStr(from)));
}

}  // namespace

// With a selection: the action set's items, then the look-ups of the language. Without one: its items,
// then the page's ancestors, made afresh each time the menu opens. Over a refer tab: its items.
TBookWindowMenus::TBookWindowMenus(TBookWindowCore& window, QWidget& widget, TDialogs* dialogs,
                                   const TProgramSettings* program)
    : window_(window),
      widget_(widget),
      dialogs_(dialogs),
      program_(program),
      selection_(namedMenu(widget, "PopupSelection")),
      noSelection_(namedMenu(widget, "popupnoselection")),
      tabs_(namedMenu(widget, "Popuptabs")),
      backlinks_(namedMenu(widget, "popupbacklink")),
      wordCount_(namedAction(widget, "menuwordcount")),
      parents_(namedAction(widget, "menuparents")) {
  // There is no word count to show before a range is chosen.
  wordCount_.setVisible(false);
  // The main viewer's breadcrumb; choosing it selects the page's node in the contents tree.
  QObject::connect(&parents_, &QAction::triggered, &widget_,
                   [this] { Guarded(&widget_, [this] { menuparentsClick(); }); });
}

void TBookWindowMenus::FixedItemsFilled(QAction* editor) {
  if (editor) editorItem_ = new TEditorItem(*editor, DetachedStarter(), &widget_);
  // Must run after the action set has filled the menu and before the menu first shows, or the
  // rebuild below would remove the action set's items.
  fixedNoSelectionItems_ = int(noSelection_.actions().size());
  // After the action set's own look at the menu: the ancestors are made afresh each time it opens.
  QObject::connect(&noSelection_, &QMenu::aboutToShow, &widget_, [this] {
    Guarded(&widget_, [this] {
      const TTextViewer& viewer = *window_.Viewers().FocusedViewer();
      // Without program settings the editor name is empty.
      const TMemIniFile* ini = program_ ? program_->SettingsIni() : nullptr;
      const std::u16string editor = ini ? ini->ReadString(kViewSection, kEditorKey, u"") : u"";
      TSorvaneDB* book = window_.Db();
      if (editorItem_)
        editorItem_->prepare(viewer.book() == book ? book : nullptr, viewer.currentline(), editor);
      CreateparentMenuitems(noSelection_);
    });
  });
}

void TBookWindowMenus::ShowWordCount(std::int32_t words, std::int32_t from) {
  wordCount_.setText(wordCountText(words, from));
  wordCount_.setVisible(true);
}

void TBookWindowMenus::CreateparentMenuitems(QMenu& menu) {
  const QList<QAction*> items = menu.actions();
  // Items past the fixed count are the last show's ancestors and go-to item; deleteLater frees
  // them once the menu no longer needs them.
  for (qsizetype i = items.size() - 1; i >= fixedNoSelectionItems_; --i) {
    menu.removeAction(items[i]);
    items[i]->deleteLater();
  }
  const TTextViewer& viewer = *window_.Viewers().FocusedViewer();
  if (const TTextFormatter* shown = viewer.formatter()) {
    const std::span<const std::int32_t> ancestors = shown->ancestors();
    for (std::size_t i = 0; i < ancestors.size(); ++i) {
      const std::int32_t ref = ancestors[i];
      // A zero ancestor is skipped but keeps its number, so ancestors {0, r} give only "&2.".
      if (ref == 0) continue;
      const QString caption = QStringLiteral("&%1.").arg(i + 1) +
                              QString::fromStdU16String(viewer.book()->tagcaption(ref, shown->convmode(), 0));
      QAction* item = menu.addAction(caption);
      QObject::connect(item, &QAction::triggered, &widget_,
                       [this, ref] { Guarded(&widget_, [&] { goParent(ref); }); });
    }
  }
  // The separator and the go-to-tree item come after the fixed count, so they too are rebuilt on
  // each show.
  menu.addSeparator();
  QAction* go = menu.addAction(translated(u"gotreenode"));
  QObject::connect(go, &QAction::triggered, &widget_,
                   [this] { Guarded(&widget_, [this] { menuparentsClick(); }); });
}

void TBookWindowMenus::mIkwClick() {
  // Warns only when an editor item exists, its run fails and dialogs were given.
  if (!editorItem_ || editorItem_->run() || !dialogs_) return;
  dialogs_->message(&widget_, TMessageKind::Warning, QStringLiteral("Warning"),
                    translated(u"editornotstarted") + u' ' + editorItem_->program());
}

void TBookWindowMenus::goParent(std::int32_t ref) {
  TSorvaneDB* book = window_.Db();
  if (!book) return;
  // Moves the main viewer one line above the ancestor's line, as a tree choice does.
  const std::int32_t line = book->text().linebyvoff(book->resolvetagref(ref));
  window_.Viewers().Main().goline(std::max(1, line - 1));
}

void TBookWindowMenus::menuparentsClick() {
  TSorvaneDB* book = window_.Db();
  const TTextViewer& main = window_.Viewers().Main();
  // Nothing happens without a book or a shown line; the node is looked up from the offset of the
  // line three below the top line.
  if (!book || main.topline() < 1) return;
  window_.Contents().goTreeNodeByVoff(book->text().linevoff(main.topline() + 3));
}

// ---- The look-ups ----

void TBookWindowMenus::AddLookupEntries() {
  // Each language names its own look-ups: those of the language before go.
  for (QAction* item : lookupItems_) {
    selection_.removeAction(item);
    item->deleteLater();
  }
  lookupItems_.clear();
  // Cleared with the items, so a stale index finds no address.
  lookupUrls_.fill(QString());
  for (int i = 0; i < kMaxLookupEntries; ++i) {
    std::u16string name, url;
    // Stops at the first missing or incomplete entry; the entries after it are not read.
    if (!GetLookupEntry(i, name, url) || name.empty() || url.empty()) break;
    lookupUrls_[std::size_t(i)] = QString::fromStdU16String(url);
    QAction* item = selection_.addAction(QString::fromStdU16String(name));
    item->setData(i);
    QObject::connect(item, &QAction::triggered, &widget_,
                     [this, i] { Guarded(&widget_, [&] { LookupClick(i); }); });
    lookupItems_.push_back(item);
  }
}

void TBookWindowMenus::LookupClick(int index) {
  // An index out of range, or one whose slot is empty, does nothing.
  if (index < 0 || index >= kMaxLookupEntries || lookupUrls_[std::size_t(index)].isEmpty()) return;
  std::u16string selected;
  // The selection comes from the main viewer, whichever viewer has the focus.
  window_.Viewers().Main().selectedtext(kMaxLookupSelection, false, selected);
  const QString folded =
      QString::fromStdU16String(folddiacritics(StripTags(selected))).left(kMaxLookupSelection);
  QString address = lookupUrls_[std::size_t(index)];
  // The selection is data in the address, never part of its syntax.
  address.replace(QStringLiteral("$_;"), QString::fromLatin1(QUrl::toPercentEncoding(folded)));
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // Addresses that do not parse strictly, or whose scheme is not http or https, are dropped
  // silently.
  if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) return;
  // A set urlopener_ takes the place of the system's URL handler.
  if (urlopener_)
    urlopener_(url);
  else
    QDesktopServices::openUrl(url);
}

}  // namespace sorvane
