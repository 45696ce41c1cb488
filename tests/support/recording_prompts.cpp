/*
 * Appends each message and question to one list and answers a question at once, from the front of
 * the queue or with the default.
 */
#include "tests/support/recording_prompts.h"

namespace testsupport {

void RecordingPrompts::Show(std::string_view text, common::PromptIcon icon) {
  entries_.push_back({Kind::kShow, std::string(text), icon});
}

common::PromptAnswer RecordingPrompts::Ask(std::string_view text, common::PromptIcon icon) {
  // Recorded before an answer is chosen, so questions that get the default are listed too.
  entries_.push_back({Kind::kAsk, std::string(text), icon});
  if (answers_.empty()) return defaultAnswer_;
  const common::PromptAnswer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::vector<std::string> RecordingPrompts::Texts() const {
  std::vector<std::string> texts;
  texts.reserve(entries_.size());
  for (const Entry& e : entries_) texts.push_back(e.text);
  return texts;
}

}  // namespace testsupport
