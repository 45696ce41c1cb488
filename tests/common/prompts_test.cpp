/*
 * Messages and questions go to one stream, a line each, and the answer comes from the setting
 * given at construction: no by default, yes when told to assume it.
 */
#include "common/prompts.h"

#include <gtest/gtest.h>

#include <sstream>

namespace common {
namespace {

TEST(StreamPrompts, PrintsAndAnswersNoUnlessToldToAssumeYes) {
  std::ostringstream out;
  StreamPrompts cautious(out);
  cautious.Show("地図データが見つかりません", PromptIcon::kError);
  EXPECT_EQ(cautious.Ask("上書きしますか?", PromptIcon::kQuestion), PromptAnswer::kNo);
  StreamPrompts willing(out, StreamPrompts::Questions::kAssumeYes);
  EXPECT_EQ(willing.Ask("上書きしますか?", PromptIcon::kQuestion), PromptAnswer::kYes);
  EXPECT_EQ(out.str(), "地図データが見つかりません\n上書きしますか? -> no\n上書きしますか? -> yes\n");
}

}  // namespace
}  // namespace common
