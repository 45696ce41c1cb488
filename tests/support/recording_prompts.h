#pragma once
// Prompts for tests: nothing is shown, every message and question is kept in
// order, and questions are answered from a queue.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "common/prompts.h"

namespace testsupport {

// Questions take their answers from the queue and, once it is empty, from the
// default answer.
class RecordingPrompts : public common::Prompts {
 public:
  enum class Kind { kShow, kAsk };
  struct Entry {
    Kind kind = Kind::kShow;
    std::string text;
    common::PromptIcon icon = common::PromptIcon::kInformation;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  explicit RecordingPrompts(common::PromptAnswer defaultAnswer = common::PromptAnswer::kNo)
      : defaultAnswer_(defaultAnswer) {}

  void QueueAnswer(common::PromptAnswer answer) { answers_.push_back(answer); }
  void SetDefaultAnswer(common::PromptAnswer answer) { defaultAnswer_ = answer; }

  void Show(std::string_view text, common::PromptIcon icon) override;
  common::PromptAnswer Ask(std::string_view text, common::PromptIcon icon) override;

  const std::vector<Entry>& Entries() const { return entries_; }
  // The texts alone, in order, for the common case of comparing messages.
  std::vector<std::string> Texts() const;
  void Clear() { entries_.clear(); }

 private:
  common::PromptAnswer defaultAnswer_;
  std::deque<common::PromptAnswer> answers_;
  std::vector<Entry> entries_;
};

}  // namespace testsupport
