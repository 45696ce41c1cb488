#pragma once
// Prompts as message boxes: an OK button for messages, Yes and No for questions.

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include "common/prompts.h"

namespace common {

// A box with a short text ("GDIエラー") is as narrow as its text, and the
// window manager then cuts its caption down to "T… l". This keeps the box
// wide enough for the caption beside the title bar's icon and buttons.
void WidenForCaption(QMessageBox& box);

class MessageBoxPrompts : public Prompts {
 public:
  // The parent is not owned; the caption is the program's name, as message
  // boxes of the old programs had it.
  MessageBoxPrompts(QWidget* parent, QString caption) : parent_(parent), caption_(std::move(caption)) {}

  void Show(std::string_view text, PromptIcon icon) override;
  PromptAnswer Ask(std::string_view text, PromptIcon icon) override;

 private:
  QWidget* parent_;  // not owned
  QString caption_;
};

}  // namespace common
