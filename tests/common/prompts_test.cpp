#include "common/prompts.h"

#include <gtest/gtest.h>

#include <sstream>

namespace common {
namespace {

TEST(RecordingPrompts, RecordsInOrderAndAnswersFromTheQueueThenTheDefault) {
  RecordingPrompts prompts(PromptAnswer::No);
  prompts.QueueAnswer(PromptAnswer::Yes);
  prompts.Show("first", PromptIcon::Error);
  EXPECT_EQ(prompts.Ask("second?", PromptIcon::Question), PromptAnswer::Yes);
  EXPECT_EQ(prompts.Ask("third?", PromptIcon::Warning), PromptAnswer::No);
  const std::vector<RecordingPrompts::Entry> expected = {
      {RecordingPrompts::Kind::Show, "first", PromptIcon::Error},
      {RecordingPrompts::Kind::Ask, "second?", PromptIcon::Question},
      {RecordingPrompts::Kind::Ask, "third?", PromptIcon::Warning},
  };
  EXPECT_EQ(prompts.Entries(), expected);
  EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{"first", "second?", "third?"}));
}

TEST(StreamPrompts, PrintsAndAnswersNoUnlessToldToAssumeYes) {
  std::ostringstream out;
  StreamPrompts cautious(out);
  cautious.Show("地図データが見つかりません", PromptIcon::Error);
  EXPECT_EQ(cautious.Ask("上書きしますか?", PromptIcon::Question), PromptAnswer::No);
  StreamPrompts willing(out, StreamPrompts::Questions::AssumeYes);
  EXPECT_EQ(willing.Ask("上書きしますか?", PromptIcon::Question), PromptAnswer::Yes);
  EXPECT_EQ(out.str(), "地図データが見つかりません\n上書きしますか? -> no\n上書きしますか? -> yes\n");
}

}  // namespace
}  // namespace common
