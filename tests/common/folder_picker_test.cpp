/*
 * Runs the folder picker against a scripted browser, so no dialog opens. Run passes a title and
 * the starting folder to the browser and keeps its answer, which GetFolder then returns.
 */
#include "common/folder_picker.h"

#include <gtest/gtest.h>

namespace common {
namespace {

class ScriptedBrowser : public FolderBrowser {
 public:
  explicit ScriptedBrowser(std::optional<std::string> answer) : answer_(std::move(answer)) {}
  std::optional<std::string> Browse(std::string_view title, std::string_view initialFolder) override {
    title_ = title;
    initial_ = initialFolder;
    return answer_;
  }
  // Copied into strings, since the views need only be valid during the call.
  std::string title_, initial_;

 private:
  std::optional<std::string> answer_;
};

TEST(CFolderPicker, OpensOnItsFolderAndTakesTheChoice) {
  ScriptedBrowser browser(std::string("/maps/new"));
  CFolderPicker picker(browser, "/maps/old");
  EXPECT_EQ(picker.Run(), CFolderPicker::kOk);
  EXPECT_EQ(browser.title_, "地図ﾃﾞｰﾀの格納ﾌｫﾙﾀﾞの移動");
  EXPECT_EQ(browser.initial_, "/maps/old");
  EXPECT_EQ(picker.GetFolder(), "/maps/new");
}

TEST(CFolderPicker, CancelOrAChoiceWithoutAPathGivesTwoAndAnEmptyFolder) {
  // The first answer is no choice at all, the second a choice with an empty path; both must also
  // clear the initial "/maps".
  for (const auto& answer : {std::optional<std::string>(), std::optional<std::string>("")}) {
    ScriptedBrowser browser(answer);
    CFolderPicker picker(browser, "/maps");
    EXPECT_EQ(picker.Run(), CFolderPicker::kCancel);
    EXPECT_EQ(picker.GetFolder(), "");
  }
}

}  // namespace
}  // namespace common
