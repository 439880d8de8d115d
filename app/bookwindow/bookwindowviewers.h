#pragma once
// The two text viewers of a book window, the main one above the second one, and what they ask of their
// window (TViewerHost): a text for the find box, a tree node to select, a refer tab, a bookmark, a picture
// or a message to show. The part makes both viewers into the refer area and sets the options they share;
// it reaches the rest of the window through TBookWindowCore.

#include <cstdint>
#include <string_view>

#include "render/viewerhost.h"

class QAction;
class QLabel;
class QMenu;
class QWidget;

namespace sorvane {

class TBookWindowCore;
class TProgramSettings;
class TReferArea;
class TTextViewer;
class TBookWindowHost;
struct TBookViewSettings;
struct TReaderOptions;

// The window's widgets the viewers are wired to; the window and its menus own them.
struct TViewerWidgets {
  TReferArea& refer;
  // The breadcrumb over the main viewer, and the status line under the text area.
  QLabel& breadcrumb;
  QLabel& status;
  QMenu& selectionPopup;
  QMenu& noSelectionPopup;
  QMenu& backlinkPopup;
  // The View menu's breadcrumb item, which follows the main viewer's page.
  QAction& parentsItem;
};

class TBookWindowViewers final : public TViewerHost {
 public:
  // widget: the window, under whose guard the viewers' requests run and over which their boxes show.
  // desktop (may be null) holds the program's styles and shows pictures and warnings; program (may be null)
  // holds the program folder the viewers find pictures in.
  TBookWindowViewers(TBookWindowCore& window, QWidget& widget, const TViewerWidgets& widgets,
                     TBookWindowHost* desktop, const TReaderOptions& options,
                     const TProgramSettings* program);

  TTextViewer& Main() const { return main_; }
  TTextViewer& Second() const { return second_; }
  // The viewer most commands act on: the second one when it has the focus, else the main one.
  TTextViewer* FocusedViewer() const;
  // The viewers fill and paint their pages again, the second only while it shows the window's book.
  void Refresh();
  // The view settings of a book just opened: fonts, colours and the layout of the main viewer.
  void ApplySettings(const TBookViewSettings& settings);
  // The program-wide options: the viewers open pictures and search as they say at once.
  void SetOptions(const TReaderOptions& options);
  // Wrapping, paragraph separators, the glyph library and the extension font: both viewers, laid out or
  // painted again.
  void SetWrap(bool on);
  void SetParaSeparator(bool on);
  void SetUseCcg(bool on);
  void SetUseMingLiExt(bool on);
  // The script conversion (engine/codeconv.h) of both viewers, laid out again.
  void SetConversion(std::int32_t mode);
  // Whether the pointer over a page gives its scroll bar the focus.
  void SetAutoFocus(bool on);
  // Find Dictionary (Ctrl+D): the selection of the sender (null: the focused viewer), at most 20
  // characters, looked up in the dictionary under the dictionary tab.
  void FindDictionary(TTextViewer* sender);

 private:
  void replacetofind(std::u16string_view text) override;
  void appendtofind(std::u16string_view text) override;
  void contentchange() override {}
  void gotreenode(std::int32_t voff) override;
  void autodict(TTextViewer& viewer) override;
  void setviewer2(std::int32_t which) override;
  void createtab(std::u16string_view caption, std::int32_t topline) override;
  void tabchanging() override;
  void togglebookmark(std::int32_t slot) override;
  void editbookmark(std::int32_t slot) override;
  void setstatus(std::u16string_view text) override;
  std::int32_t edituserlink(TNote& note, std::u16string_view label) override;
  void showpicture(std::u16string_view title, const QImage& picture) override;
  void messagebox(std::u16string_view text, std::u16string_view caption) override;
  void warning(std::u16string_view text) override;

  TBookWindowCore& window_;
  QWidget& widget_;
  TViewerWidgets widgets_;
  TBookWindowHost* desktop_;
  // Children of the refer area, made with the part and freed with the window's widgets.
  TTextViewer& main_;
  TTextViewer& second_;
};

}  // namespace sorvane
