#pragma once
// How plain code talks to the user: a message with an OK button, or a
// question answered Yes or No. The window programs show message boxes, the
// command lines print to a stream, the tests record.

#include <deque>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace common {

enum class PromptIcon { kInformation, kWarning, kError, kQuestion };
enum class PromptAnswer { kYes, kNo };

class Prompts {
 public:
  virtual ~Prompts();
  virtual void Show(std::string_view text, PromptIcon icon) = 0;
  virtual PromptAnswer Ask(std::string_view text, PromptIcon icon) = 0;
};

// Keeps every message and question in order; questions take their answers
// from a queue and, once it is empty, the default answer.
class RecordingPrompts : public Prompts {
 public:
  enum class Kind { kShow, kAsk };
  struct Entry {
    Kind kind = Kind::kShow;
    std::string text;
    PromptIcon icon = PromptIcon::kInformation;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  explicit RecordingPrompts(PromptAnswer defaultAnswer = PromptAnswer::kNo) : defaultAnswer_(defaultAnswer) {}

  void QueueAnswer(PromptAnswer answer) { answers_.push_back(answer); }
  void SetDefaultAnswer(PromptAnswer answer) { defaultAnswer_ = answer; }

  void Show(std::string_view text, PromptIcon icon) override;
  PromptAnswer Ask(std::string_view text, PromptIcon icon) override;

  const std::vector<Entry>& Entries() const { return entries_; }
  // The texts alone, in order, for the common case of comparing messages.
  std::vector<std::string> Texts() const;
  void Clear() { entries_.clear(); }

 private:
  PromptAnswer defaultAnswer_;
  std::deque<PromptAnswer> answers_;
  std::vector<Entry> entries_;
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
