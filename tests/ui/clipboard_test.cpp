/*
 * Round-trips text through the clipboard: a CJK run with a supplementary character, a CR LF break
 * and the empty string must each come back unchanged, both through Qt's clipboard and through
 * ClipboardWideText.
 */
#include "ui/clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

namespace sorvane {
namespace {

using namespace std::literals;

TEST(Clipboard, TakesWideTextWholeAndGivesItBack) {
  for (const std::u16string_view text : {u"說文解字 \U00020000 end"sv, u"line\r\nbreak"sv, u""sv}) {
    SetClipboardWideText(text);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdU16String(), text);
    EXPECT_EQ(ClipboardWideText(), text);
  }
}

}  // namespace
}  // namespace sorvane
