#pragma once
// How plain code talks to the user: a message with an OK button, or a
// question answered Yes or No. The window programs show message boxes, the
// command lines print to a stream, the tests record.

#include <iosfwd>
#include <string_view>

namespace common {

// kNone: a plain box with only its text and OK, as the track log reader shows.
enum class PromptIcon { kNone, kInformation, kWarning, kError, kQuestion };
enum class PromptAnswer { kYes, kNo };

class Prompts {
 public:
  virtual ~Prompts();
  virtual void Show(std::string_view text, PromptIcon icon) = 0;
  virtual PromptAnswer Ask(std::string_view text, PromptIcon icon) = 0;
};

// For command lines: every text goes to the stream (standard error as a
// rule), one per line. A question is answered Yes only when the user said so
// beforehand on the command line; otherwise it is printed and answered No, so
// that a batch run never waits for input and never does what was not asked.
class StreamPrompts : public Prompts {
 public:
  enum class Questions { kAnswerNo, kAssumeYes };

  explicit StreamPrompts(std::ostream& out, Questions questions = Questions::kAnswerNo)
      : out_(out), questions_(questions) {}

  void Show(std::string_view text, PromptIcon icon) override;
  PromptAnswer Ask(std::string_view text, PromptIcon icon) override;

 private:
  std::ostream& out_;
  Questions questions_;
};

}  // namespace common
