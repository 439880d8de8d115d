#pragma once
// What a text viewer asks of the book window that owns it. The book window's viewers part implements it;
// every call is synchronous, and a text passed in stays owned by the viewer (the receiver copies what it
// keeps). The numbers the calls stand for are kept, so that logs and the search panels can speak of them.

#include <cstdint>
#include <string_view>

class QImage;

namespace sorvane {

class TTextViewer;
struct TNote;

enum TViewerMessage : std::int32_t {
  WM_REPLACETOFIND = 1124,
  WM_APPENDTOFIND = 1125,
  WM_CONTENTCHANGE = 1126,
  WM_GOTREENODE = 1127,
  WM_RERUNSEARCH = 1132,
  WM_LANGUAGECHANGED = 1133,
  WM_AUTODICT = 1134,
  WM_SETVIEWER2 = 1135,
  WM_CREATETAB = 1136,
  WM_TABCHANGING = 1137,
  WM_TOGGLEBOOKMARK = 1138,
  WM_EDITBOOKMARK = 1139,
  WM_SETSTATUS = 1140,
};

class TViewerHost {
 public:
  virtual ~TViewerHost() = default;

  // WM_REPLACETOFIND: the text (at most 9 characters) replaces the active search panel's search text.
  virtual void replacetofind(std::u16string_view text) = 0;
  // WM_APPENDTOFIND: an operator and the text are appended to the search text.
  virtual void appendtofind(std::u16string_view text) = 0;
  // WM_CONTENTCHANGE: the shown lines changed.
  virtual void contentchange() = 0;
  // WM_GOTREENODE: select the contents-tree node that holds voff + 1.
  virtual void gotreenode(std::int32_t voff) = 0;
  // WM_AUTODICT: look the viewer's short selection up in the dictionary page.
  virtual void autodict(TTextViewer& viewer) = 0;
  // WM_SETVIEWER2: 2 shows the second viewer's controls; 1 the dictionary's.
  virtual void setviewer2(std::int32_t which) = 0;
  // WM_CREATETAB: select the refer tab whose top line is `topline`, or add one with the caption.
  virtual void createtab(std::u16string_view caption, std::int32_t topline) = 0;
  // WM_TABCHANGING: the current refer tab keeps the viewer's state before a jump.
  virtual void tabchanging() = 0;
  // WM_TOGGLEBOOKMARK / WM_EDITBOOKMARK: the bookmark of the line of a display slot (-1: the slot under
  // the pointer).
  virtual void togglebookmark(std::int32_t slot) = 0;
  virtual void editbookmark(std::int32_t slot) = 0;
  // WM_SETSTATUS: the text goes to the status label.
  virtual void setstatus(std::u16string_view text) = 0;

  // Not messages: the add-link dialog for a user link (its label the linked text) returning 1 when the note
  // took the dialog's kind and target, 3 when the link is to be deleted, 0 otherwise;
  // a book's picture in a picture window of its own (title: its file name), a message box
  // with a caption ("Error", "Warning"), and the desktop's warning box.
  virtual std::int32_t edituserlink(TNote& note, std::u16string_view label) = 0;
  virtual void showpicture(std::u16string_view title, const QImage& picture) = 0;
  virtual void messagebox(std::u16string_view text, std::u16string_view caption) = 0;
  virtual void warning(std::u16string_view text) = 0;
};

}  // namespace sorvane
