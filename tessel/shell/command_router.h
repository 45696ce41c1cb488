#pragma once
// The way a command of the menus, the toolbar or the keys finds its handler:
// the view first, then the document, then the main window, then the
// application. The first target that handles the command decides whether it
// is enabled and checked, and runs it; a command nobody handles is disabled.

#include <array>
#include <cstddef>

#include "tessel/res/command_target.h"
#include "tessel/res/command_ids.h"

namespace tessel {

enum class RouteSlot : int { kView, kDocument, kFrame, kApplication };

struct CommandState {
  bool handled = false;
  bool enabled = false;
  bool checked = false;

  friend bool operator==(const CommandState&, const CommandState&) = default;
};

class CommandRouter {
 public:
  // target is not owned and may be null (the slot is empty); one that goes
  // away clears its slot first.
  void SetTarget(RouteSlot slot, CommandTarget* target);
  CommandTarget* Target(RouteSlot slot) const;

  CommandState StateOf(res::CommandId id) const;

  // Runs the command on the target that handles it; false, and nothing run,
  // when no target handles it or the one that does has it disabled, so that
  // a key pressed a moment after the state changed cannot run it anyway.
  bool Execute(res::CommandId id);

 private:
  CommandTarget* HandlerOf(res::CommandId id) const;

  static constexpr std::size_t kSlotCount = 4;
  std::array<CommandTarget*, kSlotCount> targets_{};  // in the order they are asked; not owned
};

}  // namespace tessel
