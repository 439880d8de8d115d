#pragma once
// The one way an error that stops what the person asked for reaches them. The message names the book when
// the object it came from belongs to a window that shows one ("<book title>: <message>"); the box is opened
// from the event loop by the application object (app/common/readerapplication.h), not inside the handler that
// failed.
//
// Code that Qt calls from inside its own functions (item models, selection and paint callbacks) runs under
// Guarded: its error is reported there and a neutral value returned, so no exception unwinds through Qt.

#include <QString>
#include <exception>
#include <optional>
#include <string>
#include <utility>

class QObject;

namespace sorvane {

// A window that shows a book (the book window) names it to the guard, which finds the nearest one among the
// parents of the object whose work failed.
class TBookTitleSource {
 public:
  virtual ~TBookTitleSource() = default;

  // The title of the book shown, or nullopt while the window shows none.
  virtual std::optional<std::u16string> BookTitle() const = 0;
};

// context: the object whose work failed (its parent chain leads to the window of its book, if any).
void ReportError(const QObject* context, const QString& message);
void ReportError(const QObject* context, const std::exception& error);

// Runs action; an exception it throws is reported under context.
template <class F>
void Guarded(const QObject* context, F&& action) {
  try {
    std::forward<F>(action)();
  } catch (const std::exception& error) {
    ReportError(context, error);
  }
}

// Runs action and returns its value, or fallback when it throws (the error is reported under context).
template <class F, class R>
R Guarded(const QObject* context, F&& action, R fallback) {
  try {
    return std::forward<F>(action)();
  } catch (const std::exception& error) {
    ReportError(context, error);
    return fallback;
  }
}

}  // namespace sorvane
