#pragma once
// Modal dialogs run their own event loop; a test acts on them from a timer
// that waits until the dialog is on screen.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace qt_test {

// Calls act with the first visible top-level widget of type T as soon as one
// appears (within five seconds), from inside whatever event loop runs then.
template <typename T>
void WhenShown(std::function<void(T*)> act) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [timer, clock, act] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* t = qobject_cast<T*>(w); t != nullptr && t->isVisible()) {
        timer->stop();
        timer->deleteLater();
        delete clock;
        act(t);
        return;
      }
    }
    if (clock->elapsed() > 5000) {
      timer->stop();
      timer->deleteLater();
      delete clock;
      qFatal("a dialog the test waited for never appeared");
    }
  });
  timer->start(10);
}

// A dialog framed as the programs' dialogs are: a close button and neither
// minimise, maximise nor help, and once shown the size of its contents,
// which the user cannot change. Empty when it is so, else what is wrong.
inline QString FrameFault(QDialog* dialog) {
  const Qt::WindowFlags flags = dialog->windowFlags();
  if ((flags & Qt::WindowType_Mask) != Qt::Dialog) return QStringLiteral("not a dialog window");
  if (flags.testFlag(Qt::WindowMinimizeButtonHint)) return QStringLiteral("a minimise button");
  if (flags.testFlag(Qt::WindowMaximizeButtonHint)) return QStringLiteral("a maximise button");
  if (flags.testFlag(Qt::WindowContextHelpButtonHint)) return QStringLiteral("a help button");
  if (!flags.testFlag(Qt::WindowCloseButtonHint)) return QStringLiteral("no close button");
  if (!dialog->isVisible()) dialog->show();
  QApplication::processEvents();
  if (dialog->minimumSize() != dialog->maximumSize()) return QStringLiteral("a size the user can change");
  if (dialog->size() != dialog->minimumSize()) return QStringLiteral("not the size of its contents");
  if (dialog->width() < 100 || dialog->height() < 50) return QStringLiteral("too small to show its contents");
  // The caption keeps room in the title bar beside its icon and buttons.
  if (dialog->width() < dialog->fontMetrics().horizontalAdvance(dialog->windowTitle()) + 120) {
    return QStringLiteral("too narrow for its caption");
  }
  return {};
}

// The tests run with a private home (see tests/qt/CMakeLists.txt); refuse to
// touch settings anywhere else.
inline bool HomeIsPrivate() {
  return QDir::homePath().contains(QLatin1String("/home-")) &&
         QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).startsWith(QDir::homePath());
}

}  // namespace qt_test
