#pragma once
// The lock keys' state as the window system reports it.

#include <optional>

#include "tessel/shell/lock_keys.h"

namespace tessel {

// Nothing where the window system does not tell (Wayland, offscreen).
std::optional<LockKeyStates> ReadLockKeys();

}  // namespace tessel
