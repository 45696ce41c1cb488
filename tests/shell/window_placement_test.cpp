/*
 * Checks how a stored rectangle turns into the geometry a window opens with, and how a closing
 * window's geometry goes back into the settings. Table-driven suites feed screen sizes and stored
 * rectangles to DefaultWindowRect and StartGeometry, while plain tests write through
 * StorePlacement. The stored form holds four edges and the geometry form a position with a size,
 * so the expected numbers convert between the two.
 */
#include "tessel/shell/window_placement.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include "common/profile.h"

namespace tessel {

// The printers stand in the types' own namespace, outside the anonymous one, because GoogleTest
// finds them by argument-dependent lookup; without them a failed EXPECT_EQ would show raw bytes.
std::ostream& operator<<(std::ostream& out, const WindowRect& r) {
  return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
std::ostream& operator<<(std::ostream& out, const WindowGeometry& g) {
  return out << g.width << " x " << g.height << " at (" << g.x << ", " << g.y << ")";
}

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

struct DefaultCase {
  int screenWidth;
  int screenHeight;
  WindowRect expected;
};

class DefaultWindowRectTest : public testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultWindowRectTest, CentresEightHundredBySixHundredOrKeepsTheScreen) {
  const DefaultCase& c = GetParam();
  EXPECT_EQ(DefaultWindowRect(c.screenWidth, c.screenHeight), c.expected);
}

// The margin is taken off both sides. At 1025 wide, 1025 - 800 = 225 halves to 112, so the right
// edge is 1025 - 112 = 913.
INSTANTIATE_TEST_SUITE_P(Screens, DefaultWindowRectTest,
                         testing::Values(
                             // 800 x 600 at (112, 84).
                             DefaultCase{1024, 768, {112, 84, 912, 684}},
                             // Smaller than the default both ways: the whole screen.
                             DefaultCase{640, 480, {0, 0, 640, 480}},
                             DefaultCase{800, 600, {0, 0, 800, 600}},
                             // An odd remainder is halved toward zero, so the
                             // window keeps one pixel more than 800 x 600.
                             DefaultCase{801, 601, {0, 0, 801, 601}},
                             DefaultCase{1025, 769, {112, 84, 913, 685}},
                             DefaultCase{1920, 1080, {560, 240, 1360, 840}},
                             // Each direction on its own.
                             DefaultCase{700, 900, {0, 150, 700, 750}},
                             DefaultCase{1280, 500, {240, 0, 1040, 500}}));

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct StartCase {
  const char* name;
  WindowRect stored;
  WindowGeometry screen;
  WindowGeometry expected;
};

class StartGeometryTest : public testing::TestWithParam<StartCase> {};

TEST_P(StartGeometryTest, UsesTheStoredRectangleOrTheDefault) {
  const StartCase& c = GetParam();
  EXPECT_EQ(StartGeometry(c.stored, c.screen), c.expected);
}

constexpr WindowGeometry kXga{0, 0, 1024, 768};

// A default is centred on the screen's own origin, so a screen starting at x = 1280 gives 1280 +
// 112 = 1392.
INSTANTIATE_TEST_SUITE_P(
    Stored, StartGeometryTest,
    testing::Values(StartCase{"none", {}, kXga, {112, 84, 800, 600}},
                    StartCase{"none_on_a_screen_right_of_another", {}, {1280, 0, 1024, 768}, {1392, 84, 800, 600}},
                    StartCase{"stored", {10, 20, 650, 500}, kXga, {10, 20, 640, 480}},
                    // A rectangle off the current screen is used as it is.
                    StartCase{"off_screen", {-3000, -2000, -2200, -1400}, kXga, {-3000, -2000, 800, 600}},
                    StartCase{"larger_than_the_screen", {0, 0, 2000, 1500}, kXga, {0, 0, 2000, 1500}},
                    StartCase{"only_left_nonzero", {5, 0, 0, 0}, kXga, {112, 84, 800, 600}},
                    StartCase{"reversed", {500, 400, 100, 100}, kXga, {112, 84, 800, 600}},
                    StartCase{"no_height", {10, 10, 500, 10}, kXga, {112, 84, 800, 600}},
                    StartCase{"beyond_any_window", {0, 0, 40000, 300}, kXga, {112, 84, 800, 600}},
                    // right - left overflows an int.
                    StartCase{"overflowing", {kIntMin, 0, kIntMax, 600}, kXga, {112, 84, 800, 600}}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// Edges are position plus size: 100 + 640 = 740 and 50 + 480 = 530. The second call shows that
// false overwrites an earlier true.
TEST(StorePlacementTest, StoresTheNormalRectangleAndTheMaximizedFlag) {
  common::MemoryProfile profile;
  SettingsStore settings(profile);
  StorePlacement(settings, {100, 50, 640, 480}, true);
  EXPECT_EQ(settings.windowRect, (WindowRect{100, 50, 740, 530}));
  EXPECT_TRUE(settings.Maximized());
  StorePlacement(settings, {-20, 0, 300, 200}, false);
  EXPECT_EQ(settings.windowRect, (WindowRect{-20, 0, 280, 200}));
  EXPECT_FALSE(settings.Maximized());
}

// The odd numbers differ from the default 800 x 600 at (112, 84), so a fallback to the default
// cannot pass for a round trip.
TEST(StorePlacementTest, AStoredPlacementOpensWhereItWasStored) {
  common::MemoryProfile profile;
  SettingsStore settings(profile);
  const WindowGeometry closed{37, 41, 612, 433};
  StorePlacement(settings, closed, false);
  EXPECT_EQ(StartGeometry(settings.windowRect, kXga), closed);
}

}  // namespace
}  // namespace tessel
