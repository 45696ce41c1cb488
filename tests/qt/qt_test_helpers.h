#pragma once
// Modal dialogs run their own event loop; a test acts on them from a timer
// that waits until the dialog is on screen.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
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

// The tests run with a private home (see tests/qt/CMakeLists.txt); refuse to
// touch settings anywhere else.
inline bool HomeIsPrivate() {
  return QDir::homePath().contains(QLatin1String("/home-")) &&
         QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).startsWith(QDir::homePath());
}

}  // namespace qt_test
