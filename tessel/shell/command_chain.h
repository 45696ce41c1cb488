#pragma once
// Several command targets that share one place of the route, asked in order:
// the document and the application's open and recent-file commands both sit
// between the view and the main window.

#include <initializer_list>
#include <vector>

#include "tessel/res/command_target.h"

namespace tessel {

class CommandChain : public CommandTarget {
 public:
  // The targets are not owned and must outlive the chain.
  CommandChain(std::initializer_list<CommandTarget*> targets) : targets_(targets) {}

  bool Handles(res::CommandId id) const override { return HandlerOf(id) != nullptr; }
  bool IsEnabled(res::CommandId id) const override {
    const CommandTarget* t = HandlerOf(id);
    return t && t->IsEnabled(id);
  }
  bool IsChecked(res::CommandId id) const override {
    const CommandTarget* t = HandlerOf(id);
    return t && t->IsChecked(id);
  }
  void Execute(res::CommandId id) override {
    if (CommandTarget* t = HandlerOf(id)) t->Execute(id);
  }

 private:
  CommandTarget* HandlerOf(res::CommandId id) const {
    for (CommandTarget* t : targets_) {
      if (t && t->Handles(id)) return t;
    }
    return nullptr;
  }

  std::vector<CommandTarget*> targets_;
};

}  // namespace tessel
