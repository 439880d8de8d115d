#pragma once
// The text viewer: the panel that shows the display lines of one book. It owns the book's text formatter,
// lays the formatter's display slots out into a page image (horizontally, or in vertical columns), paints it
// with the tag styles of the style list, and answers keys, the wheel, the scroll bar and the mouse. It never
// calls the book window directly: it asks through the TViewerHost the book window implements.
//
// Fonts: one style per line of the style list ("tag=face,size,colour,flags", render/stylefont.h) plus the
// base style at index 0; each style has a normal font, a font for vertical text and a fallback font for
// symbols and Latin text. While a slot is painted the style stack follows the tags of the styles it meets.

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/basetype.h"
#include "engine/bookref.h"
#include "engine/command.h"
#include "engine/tokenize.h"
#include "render/exporter.h"
#include "render/stylefont.h"
#include "render/textformatter.h"
#include "render/viewerhost.h"
#include "render/viewerstyle.h"

class QAbstractButton;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollBar;
class QUrl;

namespace sorvane {

class TNotes;
class TSorvaneDB;
class TWideStringList;

// The three fonts of one tag style, under the tag's name. Qt fonts carry no colour, so the style's colour
// goes beside them (invalid: the colour of a new font).
struct TStyleFonts {
  std::u16string tag;
  QFont normal;
  QFont rotated;
  QFont fallback;
  QColor colour;
};

// The child that shows the viewer's page image and hands the pointer's events to the viewer.
class TPaintBox : public QWidget {
  Q_OBJECT
 public:
  explicit TPaintBox(QWidget* parent) : QWidget(parent) {}
  // What the box shows from its next paint on.
  void setPicture(const QImage& picture) { buffer = picture; }

 signals:
  void mousepressed(QMouseEvent* event);
  void mousemoved(QMouseEvent* event);
  void mousereleased(QMouseEvent* event);
  void doubleclicked(QMouseEvent* event);
  void wheeled(QWheelEvent* event);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override { emit mousepressed(event); }
  void mouseMoveEvent(QMouseEvent* event) override { emit mousemoved(event); }
  void mouseReleaseEvent(QMouseEvent* event) override { emit mousereleased(event); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { emit doubleclicked(event); }
  void wheelEvent(QWheelEvent* event) override { emit wheeled(event); }

 private:
  QImage buffer;
};

// What it shows can be exported: it is the exporters' TExportViewer.
class TTextViewer : public QWidget, public TExportViewer {
  Q_OBJECT
 public:
  static constexpr std::uint32_t kDefaultColour = 0x20000000u;  // loadfont: the viewer's default text colour

  // The host must outlive the viewer; `parent` is the book window's text panel.
  TTextViewer(TViewerHost& host, QWidget* parent = nullptr);
  ~TTextViewer() override;
  TTextViewer(const TTextViewer&) = delete;
  TTextViewer& operator=(const TTextViewer&) = delete;

  // ---- Set by the book window ----
  // Makes `second` this main viewer's second viewer, and this its main viewer.
  void setPartner(TTextViewer& second);
  TTextViewer* partner() const { return partner_; }  // the main viewer's second viewer
  TTextViewer* master() const { return master_; }    // the second viewer's main viewer
  // The book window's annotation lists, asked for each time, so that a replaced list is seen (null: none).
  using TNotesField = std::function<TNotes*()>;
  struct TNoteLists {
    TNotesField bookmarks, markers, userlinks, textnotes;
  };
  void setNoteLists(TNoteLists lists);
  // The breadcrumb label, the label that shows "L:" and the line under the pointer (may be the same), and
  // the breadcrumb's menu item.
  void setBreadcrumb(QLabel* breadcrumb, QLabel* lineLabel, QAction* menuItem = nullptr);
  // The button that shows the book's title.
  void setBookButton(QAbstractButton* button);
  // The menus of a right click with a selection and without one, and of the books that link to a page.
  void setSelectionPopup(QMenu* menu);
  void setNoSelectionPopup(QMenu* menu);
  void setBacklinkPopup(QMenu* menu);
  QMenu* popupselection() const;
  QMenu* popupnoselection() const;
  QMenu* popupbacklink() const;
  // The tag-style lines loadfont reads; the list must outlive the viewer.
  void setStyleList(const TWideStringList* list) { stylelist_ = list; }
  // The colour (0xRRGGBB) loadfont gives the base style for kDefaultColour.
  void setDefaultTextColour(std::uint32_t colour) { defaulttextcolour_ = colour; }
  // The fallback face, and the base face when loadfont is given none.
  void setSystemFont(std::u16string face) { systemfont_ = std::move(face); }
  const std::u16string& systemfont() const { return systemfont_; }
  // Rare characters through the glyph library; plane-2 characters through the system's extension font.
  void setUseCcg(bool on) { useccg_ = on; }
  bool usesCcg() const { return useccg_; }
  void setUseMingLiExt(bool on) { usemingliext_ = on; }
  bool usesMingLiExt() const { return usemingliext_; }
  // Rows wrap at the page's edge; a line is drawn between paragraphs; columns run from right to left. Each
  // shows once the page is laid out again (parainvalidate).
  void setWrap(bool on) { autowrap_ = on; }
  bool wraps() const { return autowrap_; }
  void setParaSeparator(bool on) { paraseparator_ = on; }
  bool separatesParagraphs() const { return paraseparator_; }
  void setVertical(bool on) { vertical_ = on; }
  bool isVertical() const { return vertical_; }
  // Notes imported from a file are shown: they are not to be changed.
  void setImportedNotes(bool on) { importednotes_ = on; }
  bool showsImportedNotes() const { return importednotes_; }

  // ---- Fonts and styles ----
  // (Re)builds every style: the base style from size, colour (kDefaultColour: defaulttextcolour) and face
  // (empty: systemfont), then one style per line of the style list with "=".
  void loadfont(std::int32_t size, std::uint32_t colour, std::u16string_view face);
  // Appends the three fonts of one style under the tag's name.
  void CreateStyleFonts(std::u16string_view tag, const TTagStyle& style);
  void clearfonts();
  std::int32_t stylecount() const { return std::int32_t(fonts_.size()); }
  const TStyleFonts& style(std::int32_t i) const { return fonts_[std::size_t(i)]; }
  // The index of the style named `tag` (ignoring case), -1 when none.
  std::int32_t styleindex(std::u16string_view tag) const;
  // The base font: style 0's normal font (a default font without styles).
  QFont defaultfont() const;
  // ---- For the exporters ----
  // A style line's style: its normal font's face and size, and its colour as a style font keeps it (a colour
  // left unset is drawn black).
  bool tagstyle(std::u16string_view tag, TExportStyle& style) const override;
  // The base font's size, which the style lines' factors scaled; 0 before loadfont.
  std::int32_t basefontsize() const override;
  // The base font's size: the text is shown in it.
  std::int32_t textfontsize() const override;
  // The text notes of the annotation lists.
  const TNotes* textnotelist() const override { return notesof(textnotes_); }
  const TStyleFonts* currentstyle() const;
  QFont stylefont() const;
  QFont fallbackfont() const;
  void pushstyle(std::int32_t index) { styles_.push(index); }
  void popstyle() { styles_.pop(); }
  const TStyleStack& stylestack() const { return styles_; }
  // Default font size x spacing / 100; 0 without fonts.
  std::int32_t linegap() const;
  // The base font's height + the line gap; at least 1.
  std::int32_t lineheight() const;

  // ---- The book ----
  // Shows a book: a new formatter for it (the old one and its settings go, but for the search settings and
  // the conversion the viewer keeps), the second viewer's controls shown through the host, the title on the
  // database button. The book must outlive its formatter.
  void setdoc(TSorvaneDB& book);
  // Lets go of the book before it is freed: the viewer shows an empty page until the next setdoc.
  void closedoc();
  TTextFormatter* formatter() const { return formatter_.get(); }
  // The source line of the first shown slot; -1 while the term list is shown.
  std::int32_t topline() const { return topline_; }
  TSorvaneDB* book() const { return formatter_ ? &formatter_->book() : nullptr; }

  // ---- Layout and painting ----
  static constexpr std::int32_t kMaxHits = 4096;
  static constexpr std::int32_t kFirstSlotTop = 14;
  static constexpr std::int32_t kParagraphStart = 20;
  static constexpr std::int32_t kFirstColumn =
      24;  // vertical text: the first column's right edge from the page's
  struct THitRect {
    std::int32_t left = 0x7FFFFFFF, top = 0x7FFFFFFF, right = 0x7FFFFFFF, bottom = 0x7FFFFFFF;
    bool contains(std::int32_t x, std::int32_t y) const {
      return left < x && x < right && top < y && y < bottom;
    }
  };

  // Makes `line` the top line: refills the slots, sets the scroll bar and the breadcrumb, tells the host and
  // paints. Line 0 does nothing; -1 shows the term list; a line at or past the locked range's end shows the
  // range's last line. `pagetext`, when given, is shown in place of the page. Returns the voff of the top.
  std::int32_t goline(std::int32_t line, bool force = false, std::u16string_view pagetext = {});
  // Refills and paints the page at the same top line.
  void forcerepaint();
  // Refills the slots from the top line and paints.
  void parainvalidate();
  void setExcerpTType(std::uint8_t kind);
  void setexcerptline(std::int32_t lines);
  // Follows the widget's size: the page image, lines per page, a repaint.
  void doresize();
  // Lays the whole page out again and paints it.
  void invalidatepage();
  // Turns a comma list of ancestors into one text joined by "/".
  static std::u16string makeparentstr(std::u16string_view list);
  // Renders the slots of the page; a run of markup opened above the page is opened again at its top.
  void filllinetexts();
  // Lays the page out, drawing only the tokens whose voff lies in [first, last].
  void PaintPage(std::int32_t first, std::int32_t last);
  // Lays one slot out and returns the height of its last row.
  std::int32_t PaintParagraph(std::int32_t slot, std::int32_t first, std::int32_t last);
  // What a character is drawn as: the em dash as a box-drawing line, and in vertical text brackets and
  // quotes as their vertical forms.
  static char16_t IsRotatedPunct(char16_t c, bool vertical);
  // Hit tests: the slot at a point (kept within the painted slots), and the voff one past the token at a
  // point (-1 when there is none).
  std::int32_t slotatpoint(std::int32_t x, std::int32_t y) const;
  std::int32_t voffatpoint(std::int32_t x, std::int32_t y);
  // True when the voff lies on a hit of the active search; the hit's length goes to `length`.
  bool ishit(std::int32_t voff, std::int32_t& length);
  // The line of the slot under the last mouse point, and that slot.
  std::int32_t currentline() const;
  std::int32_t currentslot() const;

  std::int32_t linesperpage() const { return linesperpage_; }
  // The painted slots are 0..slotcount() - 1.
  std::int32_t slotcount() const { return formatter_ ? formatter_->LastSlot() : 0; }
  std::int32_t pagewidth() const { return page_.width(); }
  std::int32_t pageheight() const { return page_.height(); }
  const QImage& page() const { return page_; }
  // The hit table of the paragraph laid out last: its tokens' rectangles and voffs, and one more entry at
  // index hitcount() for the end of the paragraph.
  std::int32_t hitcount() const { return hitcount_; }
  const THitRect& hitrect(std::int32_t i) const { return hitrects_[std::size_t(i)]; }
  std::int32_t hitvoff(std::int32_t i) const { return hitvoffs_[std::size_t(i)]; }
  std::int32_t pagewidest() const { return widest_; }
  // The line last jumped to, marked on the page.
  std::int32_t hotline() const { return hotline_; }
  void setHotLine(std::int32_t line) { hotline_ = line; }
  // The page's background; the tokens painted next use background(), which HL changes while it paints.
  void setPageBackground(const QColor& colour) { background_ = savedbackground_ = colour; }
  const QColor& background() const { return background_; }
  // The selection, end exclusive; -1 when there is none.
  std::int32_t selectionstart() const { return selstart_; }
  std::int32_t selectionend() const { return selend_; }

  // ---- The page's links and page marks ----
  static constexpr std::int32_t kMaxLinks = 256;
  static constexpr std::int32_t kMaxPageMarks = 256;
  struct TPageLink {
    std::int32_t start = 0, end = 0;  // voffs as the page counts them
    TTag tag;
    bool userlink = false;
    std::u16string text;  // filled when the link is followed
  };
  struct TPageMark {
    QRect rect;
    std::u16string value;
  };
  std::int32_t linkcount() const { return linkcount_; }
  const TPageLink& link(std::int32_t i) const { return links_[std::size_t(i)]; }
  std::int32_t pagemarkcount() const { return std::int32_t(pagemarks_.size()); }
  const TPageMark& pagemark(std::int32_t i) const { return pagemarks_[std::size_t(i)]; }
  std::int32_t alignment() const { return align_; }

  // ---- Navigation, links and history ----
  // Opens an address or a file outside the reader; the default opens only web and mail addresses and
  // documents (render/outsideopen.h), through the desktop. Resource links apply the same rule before they
  // call it.
  using TUrlOpener = std::function<void(const QUrl&)>;
  void setUrlOpener(TUrlOpener open) { opener_ = std::move(open); }
  static void safeopen(const QUrl& url);
  // Pictures of the book open outside the reader.
  void setExternalImageViewer(bool on) { externalimageviewer_ = on; }
  bool usesExternalImageViewer() const { return externalimageviewer_; }
  // The folder a picture named in the text is looked for in after the book's own (render/picture.h).
  void setProgramFolder(std::filesystem::path folder) { programfolder_ = std::move(folder); }
  // The settings the searches of the book's schemes go by, for this book and every book shown later.
  void setSearchSettings(const TSearchSettings& settings);
  const TSearchSettings& searchSettings() const { return searchsettings_; }
  // The script conversion (engine/codeconv.h) of the text, headings and captions shown, for this book and
  // every book shown later; the caller lays the page out again.
  void setConversion(std::int32_t mode);
  std::int32_t conversion() const { return conversion_; }

  // Page Up, Page Down, End, Home, Up and Down move the page and are consumed (set to 0); other keys pass.
  void dokey(int& key);
  // One visible line up or down.
  void wheel(bool up);
  // The scroll bar's position for one of its actions (QAbstractSlider::SliderAction); -1 leaves it.
  std::int32_t scrollposition(int action);
  std::int32_t prevpagetop();
  // The line after the page; the top line while the page shows the locked range's last line.
  std::int32_t nextpagetop();
  std::int32_t lastpagetop();
  // Shows the occurrence `ref` (delta lines further) below one line of context; returns its voff.
  std::int32_t godocnode(std::int32_t ref, std::int32_t delta);
  // godocnode, and a refer tab for the place through the host.
  std::int32_t godocnode_addhistory(std::int32_t ref, std::int32_t delta);
  // An item of the back-link menu: its book in the second viewer (else here), at the item's occurrence.
  void godocnode_menuitem(TSorvaneDB& target, std::int32_t ref);
  // The occurrence whose id is the link (cut before "#"; the number after it goes to n).
  static std::int32_t getlocallinkid(const TSorvaneDB& target, std::u16string link, std::int32_t& n);
  // Follows a link id, in this book or the one the link or `bookfile` names; the main viewer hands every
  // link id to its second viewer.
  void golinkid(std::u16string link, std::filesystem::path bookfile);
  // A left click on link i of the page, and a right click (a page of the canon site).
  void dohyperlink(std::int32_t index);
  void doexternalhyperlink(std::int32_t index);
  // The encyclopedia article of link i's text.
  void openencyclopedia(std::int32_t index);
  void showresource(std::u16string value);
  void gosorvanelink(std::u16string_view value);
  // Fills the back-link menu with the places of the referring books that link to a page.
  void buildbacklink(std::u16string_view page);
  // The next or previous hit of the active search after or before a voff (-1: the top line).
  void nextoccur(std::int32_t position = -1);
  void prevoccur(std::int32_t position = -1);
  void LockRange(std::int32_t first, std::int32_t last);
  void LockRangeByOffset(std::int32_t start, std::int32_t end);
  void UnlockRange();
  // True while the viewer is locked to less than the whole book.
  bool rangelocked() const {
    return formatter_ && (formatter_->lockedfirst() != 0 || formatter_->lockedlast() != unlockedlast_);
  }
  void gohotline();
  void toggleexcerptmode();
  // A press in the second viewer's excerpt page moves the main viewer there.
  void syncpartner();
  // The text of a link's range in the book, markup removed.
  std::u16string linktext(const TPageLink& link) const;

  // ---- Mouse, selection and copy ----
  static constexpr std::int32_t kCopyLimit = 32768;
  static constexpr std::int32_t kExcerptLimit = 4096;
  static constexpr std::int32_t kFindLimit = 9;
  static constexpr std::int32_t kMargin = 20;  // the bookmark margin left of the text
  // Shift state bits of the pointer handlers.
  enum : int { kShift = 1, kAlt = 2, kCtrl = 4, kLeft = 8, kRight = 16, kMiddle = 32 };
  static int shiftstate(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
  // The pointer over the page gives the scroll bar the focus.
  void setAutoFocus(bool on) { autofocus_ = on; }
  bool focusesOnHover() const { return autofocus_; }
  // Where copied text goes: the system clipboard unless replaced.
  using TClipboard = std::function<void(std::u16string_view)>;
  void setClipboard(TClipboard put) { clipboard_ = std::move(put); }

  void PaintBoxMouseDown(Qt::MouseButton button, int shift, int x, int y);
  void PaintBoxMouseMove(int shift, int x, int y);
  void PaintBoxMouseUp(Qt::MouseButton button, int shift, int x, int y);
  void PaintBoxDblClick();
  // Selects the voffs [a, b) (b = 0: an empty selection at a; a = -1: none) and repaints what changed.
  void setselection(std::int32_t a, std::int32_t b);
  void clearselection();
  // True when 1 <= start <= end.
  bool hasselection() const;
  void selectall();
  std::int32_t anchor() const { return anchor_; }
  // The selected text, at most `maximum` positions of it: with `cut` line by line from the lines' texts, each
  // ending in CR LF; otherwise as the book stores it. False without a selection.
  bool selectedtext(std::int32_t maximum, bool cut, std::u16string& text);
  void copytext();
  // The selection with its citation.
  void copyExcerpt();
  // The first characters of the selection into the search box: appended after the operator `prefix`, or in
  // place of the search text without one.
  void selectiontofind(std::u16string_view prefix);
  void edituserlink(const TPageLink& link);
  // True, after telling the person, while imported notes are shown.
  bool warnviewnote();

  QLineEdit* noteeditor() const { return noteeditor_; }
  QScrollBar* scrollbar() const { return scrollbar_; }
  TPaintBox* paintbox() const { return paintbox_; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    guarded([this] { doresize(); });
  }
  void keyPressEvent(QKeyEvent* event) override;
  // Registers the tag handlers of painting in the viewer's command machine.
  virtual void RegisterTags();
  void definetag(std::u16string_view name, std::function<void()> handler);
  static TNotes* notesof(const TNotesField& field) { return field ? field() : nullptr; }
  // The formatter sees the book window's current markers and user links.
  void syncnotes();

  TViewerHost& host_;
  // What the book window set.
  TTextViewer* partner_ = nullptr;
  TTextViewer* master_ = nullptr;
  TNotesField bookmarks_, markers_, userlinks_, textnotes_;
  QPointer<QLabel> parentlabel_;
  QPointer<QLabel> linelabel_;
  QPointer<QAction> parentmenuitem_;
  QPointer<QAbstractButton> dbbutton_;
  QPointer<QMenu> popupselection_;
  QPointer<QMenu> popupnoselection_;
  QPointer<QMenu> popupbacklink_;
  const TWideStringList* stylelist_ = nullptr;
  std::uint32_t defaulttextcolour_ = 0;  // 0xRRGGBB
  std::u16string systemfont_;
  std::filesystem::path programfolder_;
  TSearchSettings searchsettings_;
  std::int32_t conversion_ = 0;
  bool useccg_ = false;
  bool usemingliext_ = false;
  bool autowrap_ = false;
  bool paraseparator_ = false;
  bool importednotes_ = false;
  bool vertical_ = false;
  bool externalimageviewer_ = false;
  bool autofocus_ = false;
  TUrlOpener opener_;
  TClipboard clipboard_;
  std::int32_t linespacing_ = 100;  // percent
  std::u16string canonhost_ = u"www.cbeta.org";
  std::u16string encyclopediahost_ = u"wikipedia.org";
  std::int32_t hotline_ = -1;
  QColor background_ = Qt::white;
  QColor savedbackground_ = Qt::white;
  std::int32_t selstart_ = -1, selend_ = -1;
  TMiniVM commands_;
  std::vector<std::u16string> tagnames_;  // the names RegisterTags defined, upper case
  TTokenizer tokenizer_;
  // The book shown when the viewer opened it itself, following a link into another book; given back when
  // the viewer shows another book. Declared before the formatter, which reads the book until it goes.
  TBookRef heldbook_;
  std::unique_ptr<TTextFormatter> formatter_;
  std::vector<TStyleFonts> fonts_;
  bool fontsmade_ = false;
  TStyleStack styles_;
  QScrollBar* scrollbar_ = nullptr;
  TPaintBox* paintbox_ = nullptr;
  QLineEdit* noteeditor_ = nullptr;
  QImage page_;
  std::int32_t topline_ = 0;
  // A book was set since the page was last filled: the next goline fills it even for the same top line.
  bool newbook_ = false;
  std::int32_t linesperpage_ = 40;
  std::int32_t filledlast_ = -1;  // the last slot the last fill wrote; painting overwrites LastSlot

  // Layout helpers.
  void painttoken(std::u16string_view token);
  void layouttoken(std::u16string_view token);
  void handletag(std::u16string_view token);
  void wrapbefore();
  // A token of that extent that does not fit the rest of the row starts the next row.
  void wrapwide(std::int32_t extent);
  void newrow();
  void drawtoken(std::u16string_view token, const QRect& cell, const QFont& font);
  bool needsglyphlibrary(std::u16string_view token) const;
  void painthotline(std::int32_t slot);
  void paintbookmark(std::int32_t slot);
  void paintnotelabels();
  void paintborder();
  void paintoverview();
  void alignrow(std::int32_t slotvoff, std::int32_t rowtop, std::int32_t rowheight);
  // The breadcrumb of line in the breadcrumb label (unless that is `keep`) and menu item; unless forced,
  // only when it differs from the one shown last.
  void showbreadcrumb(std::int32_t line, const QLabel* keep = nullptr, bool force = false);
  bool drawing() const { return painter_ != nullptr && drawing_; }
  // Tag handlers.
  std::u16string firstvalue() const;
  void tagbold(bool on);
  void taghighlight(bool on);
  void taglink(bool open);
  void tagparagraph();
  void tagimage();
  void tagsubstitute();
  void tagband(std::int32_t thickness);
  void tagmerge();
  void tagpagemark();
  bool hasbacklinks(std::u16string_view page) const;
  QColor fontcolour() const;

  // The paint cursor.
  QPainter* painter_ = nullptr;
  bool drawing_ = true;
  std::int32_t penx_ = 0, peny_ = 0;
  std::int32_t curvoff_ = 0;
  std::int32_t curslot_ = 0;
  std::int32_t tallest_ = 0;
  std::int32_t rowsum_ = 0;
  std::int32_t widest_ = 0;
  std::int32_t lastextent_ = 0;
  std::int32_t paintfirst_ = 0, paintlast_ = 0;
  bool inrange_ = false;
  std::int32_t align_ = 0;
  bool linkflag_ = false;
  TTag curtag_;
  std::array<THitRect, kMaxHits + 1> hitrects_;
  std::array<std::int32_t, kMaxHits + 1> hitvoffs_{};
  std::int32_t hitcount_ = 0;
  std::int32_t slotunderpointer_ = -1;
  // One more link entry than are counted: a link opened while the table is full goes there.
  std::array<TPageLink, kMaxLinks + 1> links_;
  std::int32_t linkcount_ = 0;
  std::vector<TPageMark> pagemarks_;
  std::u16string lastmerged_;
  std::int32_t savedtop_ = 0;
  std::int32_t anchor_ = -1;
  QPoint downpoint_;
  std::int32_t downvoff_ = -1;
  std::int32_t breadcrumbline_ = -1;
  // The line under the pointer stands in the label that also shows the breadcrumb.
  bool lineoverbreadcrumb_ = false;
  void putonclipboard(std::u16string_view text);
  // Runs what a person's action or Qt asked for; an error goes to the host as an "Error" message box (the
  // book window reports it as it reports its own), never into Qt's frames or the event loop.
  void guarded(const std::function<void()>& action);
  void warnlimit(std::int32_t limit);
  void dragscroll(std::int32_t y);  // the excerpt page's top line
  std::int32_t unlockedlast_ = 0;   // the locked range's end when nothing is locked
  void installfilters();
  // Shows the book of a hold of the pool, kept while the book is shown.
  void setheld(TBookRef hold);
  // The top line of the page whose last row is the last line the locked range shows (lockedlast - 1). The
  // slots are left filled backwards from that line.
  std::int32_t lastrangepagetop();
  bool atrangeend_ = false;  // the page was asked for past the range's end and shows its last page
  void followtreenode(std::u16string_view value);
  void followheadword(std::u16string_view text);
  void followcaption(std::u16string_view value, std::u16string_view text);
  void followexplanation(std::u16string_view value, std::int32_t after);
  void follownote(std::u16string_view value, std::int32_t before);
  // The viewer that shows jumps: the second viewer when there is one, given this book.
  TTextViewer& jumpviewer();
  QPoint lastmouse_;
};

}  // namespace sorvane
