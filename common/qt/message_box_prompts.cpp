#include "common/qt/message_box_prompts.h"

#include <QMessageBox>

#include "common/qt/qt_text.h"

namespace common {
namespace {

QMessageBox::Icon ToIcon(PromptIcon icon) {
  switch (icon) {
    case PromptIcon::kNone: return QMessageBox::NoIcon;
    case PromptIcon::kInformation: return QMessageBox::Information;
    case PromptIcon::kWarning: return QMessageBox::Warning;
    case PromptIcon::kError: return QMessageBox::Critical;
    case PromptIcon::kQuestion: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void MessageBoxPrompts::Show(std::string_view text, PromptIcon icon) {
  QMessageBox box(ToIcon(icon), caption_, ToQString(text), QMessageBox::Ok, parent_);
  box.exec();
}

PromptAnswer MessageBoxPrompts::Ask(std::string_view text, PromptIcon icon) {
  QMessageBox box(ToIcon(icon), caption_, ToQString(text), QMessageBox::Yes | QMessageBox::No, parent_);
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes ? PromptAnswer::kYes : PromptAnswer::kNo;
}

}  // namespace common
