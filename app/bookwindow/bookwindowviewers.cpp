/*
 * Builds the book window's two text viewers as children of the refer area and answers what they
 * ask of their window. The constructor gives both viewers the shared setup (styles, fonts, search
 * settings, popups, note lists) and then the wiring that differs: the main viewer's breadcrumb and
 * no-selection popup, the second viewer's breadcrumb and book button in the refer area. The apply
 * and set methods push a book's view settings or the program options to one or both viewers,
 * laying them out or painting them again as needed. The viewers' requests are passed on to the
 * window's search, contents, annotations and refer parts, or to the desktop's dialogs.
 */
#include "app/bookwindow/bookwindowviewers.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>

#include "app/bookwindow/bookwindowcontents.h"
#include "app/bookwindow/bookwindowhost.h"
#include "app/bookwindow/bookwindowparts.h"
#include "app/bookwindow/bookwindowsearch.h"
#include "app/bookwindow/picturewindow.h"
#include "app/common/booksettings.h"
#include "app/common/dialogs.h"
#include "app/common/errorguard.h"
#include "app/common/readeroptions.h"
#include "app/refer/referarea.h"
#include "engine/settings.h"
#include "engine/widetext.h"
#include "render/textformatter.h"
#include "render/textviewer.h"
#include "ui/texts.h"

namespace sorvane {

namespace {

// The settings files keep colours as 0x00BBGGRR, the viewers as 0xRRGGBB.
std::uint32_t viewerColour(std::int32_t stored) {
  // The red and blue bytes trade places and the top byte is dropped: stored 0x00332211 (red 0x11,
  // green 0x22, blue 0x33) becomes 0x112233.
  const auto c = std::uint32_t(stored);
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// Sets a view option on both viewers; the second lays out or paints again only while it shows a book.
template <typename TSet>
void setOnBoth(TTextViewer& main, TTextViewer& second, TSet set, void (TTextViewer::*redo)()) {
  // The option is always set on both viewers, but the redo call runs only for a viewer that has a
  // formatter; one without a formatter just keeps the new value.
  for (TTextViewer* viewer : {&main, &second}) {
    set(*viewer);
    if (viewer->formatter()) (viewer->*redo)();
  }
}

}  // namespace

// Both viewers are made with new and held as references; the refer area is passed to each viewer
// as its parent.
TBookWindowViewers::TBookWindowViewers(TBookWindowCore& window, QWidget& widget,
                                       const TViewerWidgets& widgets, TBookWindowHost* desktop,
                                       const TReaderOptions& options, const TProgramSettings* program)
    : window_(window),
      widget_(widget),
      widgets_(widgets),
      desktop_(desktop),
      main_(*new TTextViewer(*this, &widgets.refer)),
      second_(*new TTextViewer(*this, &widgets.refer)) {
  // Setup both viewers share; the desktop's style list is set only when there is a desktop, and
  // the program folder only when program settings are given.
  const auto wire = [&](TTextViewer& viewer) {
    if (desktop_) viewer.setStyleList(&desktop_->Styles());
    viewer.setSystemFont(options.systemFont.toStdU16String());
    viewer.setExternalImageViewer(options.externalImageViewer);
    viewer.setSearchSettings(SearchSettingsOf(options));
    if (program) viewer.setProgramFolder(program->ProgramFolder());
    // Size 12, the default colour and no face name until ApplySettings gives the book's own.
    viewer.loadfont(12, TTextViewer::kDefaultColour, u"");
    viewer.setSelectionPopup(&widgets_.selectionPopup);
    // Asked for each time: the lists are the book's, shared with its other windows.
    viewer.setNoteLists(
        {[this] { return &window_.Notes().Bookmarks; }, [this] { return &window_.Notes().Markers; },
         [this] { return &window_.Notes().UserLinks; }, [this] { return &window_.Notes().TextNotes; }});
  };
  main_.setObjectName(QStringLiteral("viewer"));
  wire(main_);
  // Both viewers show the line under the pointer (Ctrl held) above the main viewer; each its breadcrumb
  // in its own place.
  main_.setBreadcrumb(&widgets_.breadcrumb, &widgets_.breadcrumb, &widgets_.parentsItem);
  main_.setNoSelectionPopup(&widgets_.noSelectionPopup);
  main_.setBacklinkPopup(&widgets_.backlinkPopup);
  second_.setObjectName(QStringLiteral("viewer2"));
  // The second viewer's paint box takes the same object name as the viewer itself.
  second_.paintbox()->setObjectName(QStringLiteral("viewer2"));
  wire(second_);
  second_.setBreadcrumb(widgets_.refer.breadcrumbLabel(), &widgets_.breadcrumb);
  second_.setBookButton(widgets_.refer.bookButton());
  second_.setBacklinkPopup(&widgets_.backlinkPopup);
  // The main viewer is linked to the second as its partner, and the refer area gets both; all
  // other wiring is done before these two calls.
  main_.setPartner(second_);
  widgets_.refer.setViewers(main_, second_);
}

// The second viewer counts only while the refer area is shown and the focus is on it or inside it.
// Any other case returns the main viewer, including no focus at all.
TTextViewer* TBookWindowViewers::FocusedViewer() const {
  const QWidget* focus = widget_.focusWidget();
  if (focus && widgets_.refer.referShown() && (focus == &second_ || second_.isAncestorOf(focus)))
    return &second_;
  return &main_;
}

void TBookWindowViewers::Refresh() {
  // Without a book there is nothing to paint.
  if (!window_.Db()) return;
  main_.forcerepaint();
  // The second viewer may be showing another book from the refer area, and then it is left alone.
  if (second_.book() == window_.Db()) second_.forcerepaint();
}

void TBookWindowViewers::ApplySettings(const TBookViewSettings& s) {
  main_.setSystemFont(s.systemfont);
  // The text colour and the font colour are separate settings. A stored font colour of 0 means the
  // viewer's default colour, not black.
  main_.setDefaultTextColour(viewerColour(s.textcolor));
  main_.loadfont(s.fontsize, s.fontcolor == 0 ? TTextViewer::kDefaultColour : viewerColour(s.fontcolor),
                 s.systemfont);
  main_.setPageBackground(QColor::fromRgb(viewerColour(s.textbgcolor)));
  second_.setSystemFont(s.systemfont);
  second_.loadfont(s.fontsize, s.fontcolor == 0 ? TTextViewer::kDefaultColour : viewerColour(s.fontcolor),
                   s.systemfont);
  // Each viewer gets its own background setting: textbgcolor for the main viewer, textbgcolor2 for
  // the second.
  second_.setPageBackground(QColor::fromRgb(viewerColour(s.textbgcolor2)));
  // The second viewer shows the book as the main one does: its headings too.
  main_.setConversion(s.codeconv);
  second_.setConversion(s.codeconv);
  main_.formatter()->setExcerptMode(false);
  // Wrapping is always on and line numbers always off when a book opens.
  main_.setWrap(true);
  // Separators and vertical layout are set on the main viewer only; the second viewer takes only
  // the excerpt line, and the main viewer the excerpt type.
  main_.setParaSeparator(s.paraseperator);
  main_.setVertical(s.vertical);
  second_.setexcerptline(s.excerptline);
  main_.setExcerpTType(std::uint8_t(s.excerpttype));
  SetAutoFocus(s.autofocus);
}

void TBookWindowViewers::SetOptions(const TReaderOptions& options) {
  // Only the values are handed on here; no layout or repaint follows.
  main_.setExternalImageViewer(options.externalImageViewer);
  second_.setExternalImageViewer(options.externalImageViewer);
  main_.setSearchSettings(SearchSettingsOf(options));
  second_.setSearchSettings(SearchSettingsOf(options));
}

void TBookWindowViewers::SetWrap(bool on) {
  // Wrapping, separators and conversion change line breaks, so both viewers lay out again with
  // parainvalidate. The glyph options below only repaint.
  setOnBoth(
      main_, second_, [on](TTextViewer& v) { v.setWrap(on); }, &TTextViewer::parainvalidate);
}

void TBookWindowViewers::SetParaSeparator(bool on) {
  setOnBoth(
      main_, second_, [on](TTextViewer& v) { v.setParaSeparator(on); }, &TTextViewer::parainvalidate);
}

void TBookWindowViewers::SetConversion(std::int32_t mode) {
  setOnBoth(
      main_, second_, [mode](TTextViewer& v) { v.setConversion(mode); }, &TTextViewer::parainvalidate);
}

void TBookWindowViewers::SetUseCcg(bool on) {
  setOnBoth(
      main_, second_, [on](TTextViewer& v) { v.setUseCcg(on); }, &TTextViewer::forcerepaint);
}

void TBookWindowViewers::SetUseMingLiExt(bool on) {
  setOnBoth(
      main_, second_, [on](TTextViewer& v) { v.setUseMingLiExt(on); }, &TTextViewer::forcerepaint);
}

void TBookWindowViewers::SetAutoFocus(bool on) {
  main_.setAutoFocus(on);
  second_.setAutoFocus(on);
}

void TBookWindowViewers::FindDictionary(TTextViewer* sender) {
  // With no selection, an empty text goes to the dictionary lookup. A selection is cut to
  // kMaxFindSelection characters, stripped of its tags and trimmed.
  TTextViewer& viewer = sender ? *sender : *FocusedViewer();
  std::u16string selected;
  if (viewer.hasselection()) viewer.selectedtext(kMaxFindSelection, false, selected);
  widgets_.refer.FindDictionary(QString::fromStdU16String(StripTags(selected)).trimmed());
}

// ---- What the viewers ask ----

void TBookWindowViewers::replacetofind(std::u16string_view text) {
  window_.Search().ReplaceFindText(text);
}

void TBookWindowViewers::appendtofind(std::u16string_view text) {
  window_.Search().AppendFindText(text);
}

void TBookWindowViewers::gotreenode(std::int32_t voff) {
  // The contents part is given the offset one past the one the viewer reports.
  window_.Contents().goTreeNodeByVoff(voff + 1);
}

void TBookWindowViewers::autodict(TTextViewer& viewer) {
  // Only requests from the main viewer go through, and only while the dictionary tab is the
  // current refer tab.
  if (FocusedViewer() == &second_ || widgets_.refer.tabs().current() != TReferTabs::kDictionaryTab) return;
  FindDictionary(&viewer);
  widgets_.refer.ShowDictControls();
}

void TBookWindowViewers::setviewer2(std::int32_t which) {
  widgets_.refer.setviewer2(which);
}

void TBookWindowViewers::createtab(std::u16string_view caption, std::int32_t topline) {
  widgets_.refer.createtab(caption, topline);
  // A tab made while the second viewer was hidden shows it again.
  window_.UpdateMenuChecks();
}

void TBookWindowViewers::tabchanging() {
  widgets_.refer.tabReferChanging();
}

void TBookWindowViewers::togglebookmark(std::int32_t slot) {
  window_.Annotations().ToggleBookmark(slot);
}

void TBookWindowViewers::editbookmark(std::int32_t slot) {
  window_.Annotations().EditBookmarkText(slot);
}

void TBookWindowViewers::setstatus(std::u16string_view text) {
  widgets_.status.setText(qtext(text));
}

std::int32_t TBookWindowViewers::edituserlink(TNote& note, std::u16string_view label) {
  // The edit runs under the window's guard; an error is reported there and 0 is returned to the
  // viewer.
  return Guarded(
      &widget_, [&] { return window_.Annotations().EditUserLink(note, label); }, 0);
}

void TBookWindowViewers::showpicture(std::u16string_view title, const QImage& picture) {
  if (!desktop_) return;
  // The title names the picture in the book; saved, it is offered under the last part of that name.
  const QString name = QString::fromStdU16String(std::u16string(title));
  // The last part after either slash, for example "plates\\fig1.png" gives "fig1.png". A title
  // with no slash is kept whole.
  const QString fileName = name.section(QRegularExpression(QStringLiteral("[\\\\/]")), -1);
  ShowPictureWindow(picture, name, fileName, desktop_->Dialogs(), &widget_);
}

// Only the exact caption "Error" goes to the window's error report, which works without a desktop.
// Any other caption is shown as a warning box, and only when there is a desktop.
void TBookWindowViewers::messagebox(std::u16string_view text, std::u16string_view caption) {
  const QString message = qtext(text);
  // The viewers' errors (a damaged book among them) are reported like every other error of the window.
  if (caption == u"Error") {
    ReportError(&widget_, message);
    return;
  }
  if (!desktop_) return;
  desktop_->Dialogs().message(&widget_, TMessageKind::Warning, qtext(caption), message);
}

void TBookWindowViewers::warning(std::u16string_view text) {
  // Without a desktop the warning is dropped.
  if (desktop_) desktop_->showwarning(qtext(text));
}

}  // namespace sorvane
