#include "app/common/errorguard.h"

#include <QObject>
#include <QWidget>

#include "app/bookwindow/bookwindow.h"
#include "app/common/readerapplication.h"
#include "engine/vdb.h"

namespace sorvane {

namespace {

const TfrmData* bookWindowOf(const QObject* context) {
  for (const QObject* at = context; at; at = at->parent())
    if (const auto* window = qobject_cast<const TfrmData*>(at)) return window;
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
  if (const TfrmData* window = bookWindowOf(context); window && window->Db())
    text = QString::fromStdU16String(window->Db()->title()) + QStringLiteral(": ") + message;
  if (TReaderApplication* reader = TReaderApplication::reader())
    reader->reportError(boxParentOf(context), text);
  else
    qWarning("%s", qUtf8Printable(text));
}

void ReportError(const QObject* context, const std::exception& error) {
  ReportError(context, QString::fromUtf8(error.what()));
}

}  // namespace sorvane
