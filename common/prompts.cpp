#include "common/prompts.h"

#include <ostream>

namespace common {

Prompts::~Prompts() = default;

void RecordingPrompts::Show(std::string_view text, PromptIcon icon) {
  entries_.push_back({Kind::kShow, std::string(text), icon});
}

PromptAnswer RecordingPrompts::Ask(std::string_view text, PromptIcon icon) {
  entries_.push_back({Kind::kAsk, std::string(text), icon});
  if (answers_.empty()) return defaultAnswer_;
  const PromptAnswer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::vector<std::string> RecordingPrompts::Texts() const {
  std::vector<std::string> texts;
  texts.reserve(entries_.size());
  for (const Entry& e : entries_) texts.push_back(e.text);
  return texts;
}

void StreamPrompts::Show(std::string_view text, PromptIcon /*icon*/) {
  out_ << text << '\n';
  out_.flush();
}

PromptAnswer StreamPrompts::Ask(std::string_view text, PromptIcon /*icon*/) {
  const bool yes = questions_ == Questions::kAssumeYes;
  out_ << text << (yes ? " -> yes" : " -> no") << '\n';
  out_.flush();
  return yes ? PromptAnswer::kYes : PromptAnswer::kNo;
}

}  // namespace common
