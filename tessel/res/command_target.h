#pragma once
// How the main window reaches the commands of its menus, toolbar and keys:
// it asks the view, then the document, then the application, whether they
// handle a command, and the first that does decides whether it is enabled
// (and checked) and runs it. A command that no target handles shows disabled.

#include "tessel/res/command_ids.h"

namespace tessel {

class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // Whether this target handles the command at all.
  virtual bool Handles(res::CommandId id) const = 0;
  // Only asked for a command the target handles.
  virtual bool IsEnabled(res::CommandId id) const = 0;
  virtual bool IsChecked(res::CommandId) const { return false; }
  // Only called for a command the target handles and has enabled.
  virtual void Execute(res::CommandId id) = 0;
};

}  // namespace tessel
