/*
 * Pairs each lock key with its flag and its label, and joins the two into the text of a pane: the
 * label when locked, an empty view otherwise.
 */
#include "tessel/shell/lock_keys.h"

#include "tessel/res/strings.h"

namespace tessel {

bool LockKeyStates::IsLocked(LockKey key) const {
  switch (key) {
    case LockKey::kKana:
      return kana;
    case LockKey::kCaps:
      return caps;
    case LockKey::kNum:
      return num;
    case LockKey::kScroll:
      return scroll;
  }
  // Reached only by a value outside the enumerators, such as one cast from an int.
  return false;
}

std::string_view IndicatorName(LockKey key) {
  switch (key) {
    case LockKey::kKana:
      return res::text::kIndicatorKana;
    case LockKey::kCaps:
      return res::text::kIndicatorCaps;
    case LockKey::kNum:
      return res::text::kIndicatorNum;
    case LockKey::kScroll:
      return res::text::kIndicatorScroll;
  }
  return {};
}

std::string_view IndicatorText(LockKey key, const LockKeyStates& states) {
  return states.IsLocked(key) ? IndicatorName(key) : std::string_view{};
}

}  // namespace tessel
