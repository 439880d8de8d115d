#pragma once
// A book window stand-in for the viewer's tests: it records every call the viewer makes, in order.

#include <string>
#include <vector>

#include "engine/notes.h"
#include "engine/textcodec.h"
#include "render/viewerhost.h"

namespace sorvane::test {

struct HostCall {
  std::int32_t message =
      0;  // the message number; 0 for a message box, -1 for a warning, -2 a picture, -3 the add-link dialog
  std::string text;  // UTF-8
  std::int32_t value = 0;
  bool operator==(const HostCall&) const = default;
};

inline void PrintTo(const HostCall& call, std::ostream* out) {
  *out << "{" << call.message << ", \"" << call.text << "\", " << call.value << "}";
}

class RecordingHost : public TViewerHost {
 public:
  std::vector<HostCall> calls;
  TTextViewer* autodictviewer = nullptr;

  // The calls of one message number.
  std::vector<HostCall> of(std::int32_t message) const {
    std::vector<HostCall> found;
    for (const HostCall& call : calls)
      if (call.message == message) found.push_back(call);
    return found;
  }

  void replacetofind(std::u16string_view text) override { add(WM_REPLACETOFIND, text); }
  void appendtofind(std::u16string_view text) override { add(WM_APPENDTOFIND, text); }
  void contentchange() override { add(WM_CONTENTCHANGE); }
  void gotreenode(std::int32_t voff) override { add(WM_GOTREENODE, u"", voff); }
  void autodict(TTextViewer& viewer) override {
    autodictviewer = &viewer;
    add(WM_AUTODICT);
  }
  void setviewer2(std::int32_t which) override { add(WM_SETVIEWER2, u"", which); }
  void createtab(std::u16string_view caption, std::int32_t topline) override {
    add(WM_CREATETAB, caption, topline);
  }
  void tabchanging() override { add(WM_TABCHANGING); }
  void togglebookmark(std::int32_t slot) override { add(WM_TOGGLEBOOKMARK, u"", slot); }
  void editbookmark(std::int32_t slot) override { add(WM_EDITBOOKMARK, u"", slot); }
  void setstatus(std::u16string_view text) override { add(WM_SETSTATUS, text); }
  std::int32_t edituserlinkresult = 0;  // what the add-link dialog answers
  std::u16string newlinktarget;         // the target it gives on OK
  std::int32_t edituserlink(TNote& note, std::u16string_view label) override {
    add(-3, label, note.Attr);
    if (edituserlinkresult == 1) note.Text = newlinktarget;
    return edituserlinkresult;
  }
  void showpicture(std::u16string_view title, const QImage&) override { add(-2, title); }
  void messagebox(std::u16string_view text, std::u16string_view caption) override {
    add(0, std::u16string(caption) + u": " + std::u16string(text));
  }
  void warning(std::u16string_view text) override { add(-1, text); }

 private:
  void add(std::int32_t message, std::u16string_view text = u"", std::int32_t value = 0) {
    calls.push_back({message, utf16ToUtf8(text), value});
  }
};

}  // namespace sorvane::test
