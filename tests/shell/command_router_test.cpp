/*
 * Checks that a command goes to the first target, in the order view, document, frame, application,
 * that says it handles it, and that this target alone settles its state and whether it runs. Fake
 * targets answer from a map and record what they execute, so a test can compare the router's
 * answers with what actually ran. The table covers the precedence, and the two tests after it
 * cover empty or cleared slots and a state that changes between the query and the execution.
 */
#include "tessel/shell/command_router.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <vector>

namespace tessel {

// gtest finds this through argument-dependent lookup when a comparison of two states fails, so it
// stands outside the unnamed namespace. The flags print as 0 or 1.
std::ostream& operator<<(std::ostream& out, const CommandState& s) {
  return out << "{handled " << s.handled << ", enabled " << s.enabled << ", checked " << s.checked << "}";
}

namespace {

using res::CommandId;

// Handles the commands it is given, each enabled or not, and notes what it ran.
class FakeTarget : public CommandTarget {
 public:
  struct Entry {
    bool enabled = true;
    bool checked = false;
  };
  std::map<CommandId, Entry> commands;
  std::vector<CommandId> executed;

  bool Handles(CommandId id) const override { return commands.contains(id); }
  // at() throws for a command that is not in the map, so a router that asks this before Handles
  // fails the test.
  bool IsEnabled(CommandId id) const override { return commands.at(id).enabled; }
  bool IsChecked(CommandId id) const override { return commands.at(id).checked; }
  void Execute(CommandId id) override { executed.push_back(id); }
};

struct RouteCase {
  const char* name;
  // For the view, document, frame and application: -1 not handled, 0
  // handled and disabled, 1 handled and enabled.
  int view, document, frame, application;
  CommandState expected;
  // Also -1 when the deciding target has the command disabled, as in "view_disables", where the
  // document could run it but must not.
  int runBy;  // index of the target that runs it, -1 none
};

class CommandRouterTest : public testing::TestWithParam<RouteCase> {};

TEST_P(CommandRouterTest, TheFirstTargetThatHandlesACommandDecides) {
  const RouteCase& c = GetParam();
  FakeTarget targets[4];
  const int handling[4] = {c.view, c.document, c.frame, c.application};
  CommandRouter router;
  const RouteSlot slots[4] = {RouteSlot::kView, RouteSlot::kDocument, RouteSlot::kFrame, RouteSlot::kApplication};
  for (int k = 0; k < 4; ++k) {
    // A value of -1 leaves the map empty, so Handles returns false. Checked follows enabled, so 1
    // gives {true, true} and 0 gives {false, false}.
    if (handling[k] >= 0) targets[k].commands[CommandId::kFileSave] = {handling[k] == 1, handling[k] == 1};
    router.SetTarget(slots[k], &targets[k]);
  }
  EXPECT_EQ(router.StateOf(CommandId::kFileSave), c.expected);
  EXPECT_EQ(router.Execute(CommandId::kFileSave), c.runBy >= 0);
  for (int k = 0; k < 4; ++k) {
    // With runBy at -1 no k matches, so all four targets must have run nothing.
    EXPECT_EQ(targets[k].executed.size(), k == c.runBy ? 1u : 0u) << "target " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Routes, CommandRouterTest,
    testing::Values(RouteCase{"nobody", -1, -1, -1, -1, {false, false, false}, -1},
                    RouteCase{"view", 1, 1, 1, 1, {true, true, true}, 0},
                    RouteCase{"document", -1, 1, 1, 1, {true, true, true}, 1},
                    RouteCase{"frame", -1, -1, 1, -1, {true, true, true}, 2},
                    RouteCase{"application", -1, -1, -1, 1, {true, true, true}, 3},
                    // A disabled handler is not passed over for a later one.
                    RouteCase{"view_disables", 0, 1, -1, -1, {true, false, false}, -1},
                    RouteCase{"document_disables", -1, 0, 1, 1, {true, false, false}, -1}),
    [](const testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

TEST(CommandRouterTest, EmptySlotsAreSkippedAndAClearedSlotAsksNoMore) {
  FakeTarget document;
  document.commands[CommandId::kFileOpen] = {};
  CommandRouter router;
  router.SetTarget(RouteSlot::kDocument, &document);
  EXPECT_TRUE(router.StateOf(CommandId::kFileOpen).enabled);
  EXPECT_FALSE(router.StateOf(CommandId::kFileSave).handled);
  // The document still handles the command, so the false results below come from the cleared slot
  // and not from the target.
  router.SetTarget(RouteSlot::kDocument, nullptr);
  EXPECT_EQ(router.Target(RouteSlot::kDocument), nullptr);
  EXPECT_FALSE(router.StateOf(CommandId::kFileOpen).handled);
  EXPECT_FALSE(router.Execute(CommandId::kFileOpen));
  EXPECT_TRUE(document.executed.empty());
}

TEST(CommandRouterTest, ACommandDisabledSinceTheMenuWasShownDoesNotRun) {
  FakeTarget document;
  document.commands[CommandId::kFileSave] = {};
  CommandRouter router;
  router.SetTarget(RouteSlot::kDocument, &document);
  ASSERT_TRUE(router.StateOf(CommandId::kFileSave).enabled);
  // The target changes without the router being told, so Execute has to ask for the enabled state
  // again instead of relying on the earlier StateOf.
  document.commands[CommandId::kFileSave].enabled = false;
  EXPECT_FALSE(router.Execute(CommandId::kFileSave));
  EXPECT_TRUE(document.executed.empty());
}

}  // namespace
}  // namespace tessel
