/*
 * Writes each text as a line and flushes it at once; a question's line also shows the answer,
 * which questions_ decides without reading input.
 */
#include "common/prompts.h"

#include <ostream>

namespace common {

Prompts::~Prompts() = default;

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
