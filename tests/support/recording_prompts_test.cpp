/*
 * Runs one message and two questions through the recorder with a single queued answer, then
 * compares the full entries and the texts alone.
 */
#include "tests/support/recording_prompts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testsupport {
namespace {

using common::PromptAnswer;
using common::PromptIcon;

TEST(RecordingPrompts, RecordsInOrderAndAnswersFromTheQueueThenTheDefault) {
  RecordingPrompts prompts(PromptAnswer::kNo);
  prompts.QueueAnswer(PromptAnswer::kYes);
  prompts.Show("first", PromptIcon::kError);
  EXPECT_EQ(prompts.Ask("second?", PromptIcon::kQuestion), PromptAnswer::kYes);
  // The queue held one kYes, which the question before took, so this one gets the kNo given to the
  // constructor.
  EXPECT_EQ(prompts.Ask("third?", PromptIcon::kWarning), PromptAnswer::kNo);
  const std::vector<RecordingPrompts::Entry> expected = {
      {RecordingPrompts::Kind::kShow, "first", PromptIcon::kError},
      {RecordingPrompts::Kind::kAsk, "second?", PromptIcon::kQuestion},
      {RecordingPrompts::Kind::kAsk, "third?", PromptIcon::kWarning},
  };
  EXPECT_EQ(prompts.Entries(), expected);
  EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{"first", "second?", "third?"}));
}

}  // namespace
}  // namespace testsupport
