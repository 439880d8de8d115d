#pragma once
// Message boxes and file choosers go through this interface, so the windows can be driven by tests without a
// modal window waiting for a person.

#include <QString>

class QWidget;

namespace sorvane {

enum class TMessageKind { Information, Warning, Error };

class TDialogs {
 public:
  virtual ~TDialogs() = default;
  // Shows text under caption and returns once it was seen.
  virtual void message(QWidget* parent, TMessageKind kind, const QString& caption, const QString& text) = 0;
  // An existing file chosen by the person, or empty when they cancelled. filter is in Qt's form
  // ("Books (*.vdb)").
  virtual QString chooseExistingFile(QWidget* parent, const QString& filter) = 0;
  // Asks text under caption with OK and Cancel buttons; true iff the answer was OK.
  virtual bool confirm(QWidget* parent, const QString& caption, const QString& text) = 0;
};

// The real ones: QMessageBox and QFileDialog.
class TQtDialogs final : public TDialogs {
 public:
  void message(QWidget* parent, TMessageKind kind, const QString& caption, const QString& text) override;
  QString chooseExistingFile(QWidget* parent, const QString& filter) override;
  bool confirm(QWidget* parent, const QString& caption, const QString& text) override;
};

}  // namespace sorvane
