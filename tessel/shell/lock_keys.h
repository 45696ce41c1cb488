#pragma once
// The lock-key indicators of the status bar, after the message pane. A pane
// shows its name while its key is locked and stays empty, at its width,
// otherwise, also where the window system does not tell the state.

#include <array>
#include <string_view>

namespace tessel {

enum class LockKey : int { kKana, kCaps, kNum, kScroll };

inline constexpr std::array kIndicatorOrder = {LockKey::kKana, LockKey::kCaps, LockKey::kNum, LockKey::kScroll};

// Which keys are locked; a key the window system reports nothing about is
// taken as not locked.
struct LockKeyStates {
  bool kana = false;
  bool caps = false;
  bool num = false;
  bool scroll = false;

  bool IsLocked(LockKey key) const;
  friend bool operator==(const LockKeyStates&, const LockKeyStates&) = default;
};

// "ｶﾅ", "CAP", "NUM", "SCRL".
std::string_view IndicatorName(LockKey key);
// What the pane shows.
std::string_view IndicatorText(LockKey key, const LockKeyStates& states);

}  // namespace tessel
