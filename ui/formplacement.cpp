/*
 * Restores and saves a window's position, size and maximised or minimised state in an ini section.
 * Loading reads the position first and picks the screen under it. It then bounds the size to that
 * screen's available area, and finally bounds the position using the bounded size, so a restored
 * window neither outgrows its screen nor hangs off it.
 */
#include "ui/formplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "engine/inifile.h"

namespace sorvane {
namespace {

std::u16string sectionOf(const QWidget& form, const QString& section) {
  return (section.isEmpty() ? form.objectName() : section).toStdU16String();
}

// A fixed dialog keeps the size it was designed with; only its position is restored.
bool isSizeable(const QWidget& form) {
  return form.minimumSize() != form.maximumSize() &&
         !form.windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint);
}

bool isNormal(const QWidget& form) {
  return !(form.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// A length from the file, kept between the form's own limits and the screen's extent.
int boundedLength(int saved, int minimum, int maximum, int screen) {
  const int high = std::max(1, std::min(maximum, screen));
  const int low = std::min(std::max(minimum, 1), high);
  return std::clamp(saved, low, high);
}

// A position from the file, moved so that the whole window lies on the screen when it fits there.
int boundedPosition(int saved, int length, int screenStart, int screenLength) {
  return std::clamp(saved, screenStart, screenStart + std::max(0, screenLength - length));
}

// A saved point that lies on no screen falls back to the form's screen, then to the primary one;
// with none, the invalid rectangle makes the caller use the saved values unbounded.
QRect screenArea(const QWidget& form, QPoint at) {
  const QScreen* screen = QGuiApplication::screenAt(at);
  if (!screen) screen = form.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

void LoadFormPlacement(QWidget& form, const TMemIniFile* settings, const QString& section) {
  if (!settings) return;
  const TMemIniFile& ini = *settings;
  const std::u16string name = sectionOf(form, section);
  const QPoint at(ini.ReadInteger(name, u"left", form.x()), ini.ReadInteger(name, u"top", form.y()));
  QSize size = form.size();
  const QRect area = screenArea(form, at);
  if (isSizeable(form)) {
    size.setWidth(ini.ReadInteger(name, u"width", size.width()));
    size.setHeight(ini.ReadInteger(name, u"height", size.height()));
    if (area.isValid()) {
      size.setWidth(boundedLength(size.width(), form.minimumWidth(), form.maximumWidth(), area.width()));
      size.setHeight(boundedLength(size.height(), form.minimumHeight(), form.maximumHeight(), area.height()));
    }
    form.resize(size);
  }
  if (area.isValid()) {
    form.move(boundedPosition(at.x(), size.width(), area.x(), area.width()),
              boundedPosition(at.y(), size.height(), area.y(), area.height()));
  } else {
    form.move(at);
  }
  if (ini.ReadBool(name, u"maximimize", false)) form.setWindowState(Qt::WindowMaximized);
  if (ini.ReadBool(name, u"Minimized", false)) form.setWindowState(Qt::WindowMinimized);
}

void SaveFormPlacement(const QWidget& form, TMemIniFile* settings, const QString& section) {
  if (!settings) return;
  TMemIniFile& ini = *settings;
  const std::u16string name = sectionOf(form, section);
  if (isNormal(form)) {
    ini.WriteInteger(name, u"left", form.x());
    ini.WriteInteger(name, u"top", form.y());
    ini.WriteInteger(name, u"width", form.width());
    ini.WriteInteger(name, u"height", form.height());
  }
  ini.WriteBool(name, u"maximimize", form.isMaximized());
  ini.WriteBool(name, u"minimized", form.isMinimized());
}

}  // namespace sorvane
