/*
 * Finds the handler of a command afresh on each call, asking the slots in enum order, and takes
 * both state and execution from that one target.
 */
#include "tessel/shell/command_router.h"

namespace tessel {

void CommandRouter::SetTarget(RouteSlot slot, CommandTarget* target) {
  targets_[static_cast<std::size_t>(slot)] = target;
}

CommandTarget* CommandRouter::Target(RouteSlot slot) const { return targets_[static_cast<std::size_t>(slot)]; }

CommandTarget* CommandRouter::HandlerOf(res::CommandId id) const {
  for (CommandTarget* target : targets_) {
    if (target != nullptr && target->Handles(id)) return target;
  }
  return nullptr;
}

CommandState CommandRouter::StateOf(res::CommandId id) const {
  CommandTarget* target = HandlerOf(id);
  if (target == nullptr) return {};
  const bool enabled = target->IsEnabled(id);
  return {true, enabled, target->IsChecked(id)};
}

bool CommandRouter::Execute(res::CommandId id) {
  CommandTarget* target = HandlerOf(id);
  // A disabled handler ends the search: the command is not offered to a later slot that might have
  // it enabled.
  if (target == nullptr || !target->IsEnabled(id)) return false;
  target->Execute(id);
  return true;
}

}  // namespace tessel
