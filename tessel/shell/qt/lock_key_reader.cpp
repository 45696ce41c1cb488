#include "tessel/shell/qt/lock_key_reader.h"

#include <QGuiApplication>

#if TESSEL_WITH_X11
// After Qt: the X headers define names such as KeyPress and None as macros.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

namespace tessel {

#if TESSEL_WITH_X11
namespace {

// The keyboard's LEDs by the names the keymaps give them, which unlike their
// numbers are the same on every keyboard.
constexpr const char* kIndicatorNames[] = {"Kana", "Caps Lock", "Num Lock", "Scroll Lock"};

bool IndicatorIsOn(Display* display, Atom atom) {
  if (atom == 0) return false;
  Bool on = False;
  if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) return false;
  return on != False;
}

}  // namespace
#endif

std::optional<LockKeyStates> ReadLockKeys() {
#if TESSEL_WITH_X11
  auto* x11 = qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 == nullptr ? nullptr : x11->display();
  if (display == nullptr) return std::nullopt;
  // The names are looked up once per connection; a name no keymap has
  // stays 0 and its key counts as not locked.
  static Display* namedFor = nullptr;
  static Atom atoms[4] = {};
  if (namedFor != display) {
    for (int k = 0; k < 4; ++k) atoms[k] = XInternAtom(display, kIndicatorNames[k], True);
    namedFor = display;
  }
  LockKeyStates states;
  states.kana = IndicatorIsOn(display, atoms[0]);
  states.caps = IndicatorIsOn(display, atoms[1]);
  states.num = IndicatorIsOn(display, atoms[2]);
  states.scroll = IndicatorIsOn(display, atoms[3]);
  return states;
#else
  return std::nullopt;
#endif
}

}  // namespace tessel
