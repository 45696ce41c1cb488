/*
 * Locks one key at a time and checks that its pane shows its name while the others stay empty.
 */
#include "tessel/shell/lock_keys.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(LockKeysTest, PanesInTheirOrderShowTheirNameOnlyWhileLocked) {
  const std::string_view names[] = {"ｶﾅ", "CAP", "NUM", "SCRL"};
  // The bound comes from kIndicatorOrder, so names needs an entry for each key, in the same order.
  for (std::size_t k = 0; k < kIndicatorOrder.size(); ++k) {
    const LockKey key = kIndicatorOrder[k];
    EXPECT_EQ(IndicatorName(key), names[k]);
    LockKeyStates only;
    only.kana = key == LockKey::kKana;
    only.caps = key == LockKey::kCaps;
    only.num = key == LockKey::kNum;
    only.scroll = key == LockKey::kScroll;
    for (LockKey other : kIndicatorOrder) {
      EXPECT_EQ(IndicatorText(other, only), other == key ? names[k] : "") << names[k];
    }
  }
}

}  // namespace
}  // namespace tessel
