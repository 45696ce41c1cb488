#include "common/prompts.h"

#include <gtest/gtest.h>

#include <sstream>

namespace common {
namespace {

TEST(RecordingPrompts, RecordsInOrderAndAnswersFromTheQueueThenTheDefault) {
  RecordingPrompts prompts(PromptAnswer::kNo);
  prompts.QueueAnswer(PromptAnswer::kYes);
  prompts.Show("first", PromptIcon::kError);
  EXPECT_EQ(prompts.Ask("second?", PromptIcon::kQuestion), PromptAnswer::kYes);
  EXPECT_EQ(prompts.Ask("third?", PromptIcon::kWarning), PromptAnswer::kNo);
  const std::vector<RecordingPrompts::Entry> expected = {
      {RecordingPrompts::Kind::kShow, "first", PromptIcon::kError},
      {RecordingPrompts::Kind::kAsk, "second?", PromptIcon::kQuestion},
      {RecordingPrompts::Kind::kAsk, "third?", PromptIcon::kWarning},
  };
  EXPECT_EQ(prompts.Entries(), expected);
  EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{"first", "second?", "third?"}));
}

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
