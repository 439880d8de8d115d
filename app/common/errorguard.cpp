/*
 * Reports an error to the person, prefixed with the title of the nearest book window among the
 * context's parents. The reader application object takes the text and the window to stand over;
 * without that object the text goes to Qt's warning output.
 */
#include "app/common/errorguard.h"

#include <QObject>
#include <QWidget>

#include "app/common/readerapplication.h"

namespace sorvane {

namespace {

// Walks from context itself up the parent chain; the nearest object that is a TBookTitleSource
// wins.
const TBookTitleSource* bookWindowOf(const QObject* context) {
  for (const QObject* at = context; at; at = at->parent())
    if (const auto* window = dynamic_cast<const TBookTitleSource*>(at)) return window;
  return nullptr;
}

// The window a box about context stands over: its book window, else the window of its nearest widget.
QWidget* boxParentOf(const QObject* context) {
  for (const QObject* at = context; at; at = at->parent())
    if (const auto* widget = qobject_cast<const QWidget*>(at)) return const_cast<QWidget*>(widget)->window();
  return nullptr;
}

}  // namespace

void ReportError(const QObject* context, const QString& message) {
  QString text = message;
  // A context with no book window above it, or a window showing no book, leaves the message bare.
  if (const TBookTitleSource* window = bookWindowOf(context))
    if (const std::optional<std::u16string> title = window->BookTitle())
      text = QString::fromStdU16String(*title) + QStringLiteral(": ") + message;
  if (TReaderApplication* reader = TReaderApplication::reader())
    reader->reportError(boxParentOf(context), text);
  else
    qWarning("%s", qUtf8Printable(text));
}

void ReportError(const QObject* context, const std::exception& error) {
  ReportError(context, QString::fromUtf8(error.what()));
}

}  // namespace sorvane
