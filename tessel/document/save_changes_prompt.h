#pragma once
// The one question with three answers: whether to save a changed map before
// it is closed or replaced. Yes saves first, No throws the changes away,
// Cancel keeps the map open and stops what the user was doing.

#include <string_view>

namespace tessel {

enum class SaveChangesAnswer { kYes, kNo, kCancel };

class SaveChangesPrompt {
 public:
  virtual ~SaveChangesPrompt() = default;
  virtual SaveChangesAnswer AskSaveChanges(std::string_view text) = 0;
};

}  // namespace tessel
