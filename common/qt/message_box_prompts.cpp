#include "common/qt/message_box_prompts.h"

#include <QGridLayout>
#include <QSpacerItem>

#include <algorithm>

#include "common/qt/dialog_frame.h"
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

// No box narrower than this, however short its caption.
constexpr int kMinimumBoxWidth = 280;

}  // namespace

void WidenForCaption(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  const int width = std::max(kMinimumBoxWidth, CaptionRoom(box));
  // The box sets its own size from its layout when it is shown; a spacer
  // across its columns is what makes the layout that wide.
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                grid->columnCount());
}

void MessageBoxPrompts::Show(std::string_view text, PromptIcon icon) {
  QMessageBox box(ToIcon(icon), caption_, ToQString(text), QMessageBox::Ok, parent_);
  WidenForCaption(box);
  box.exec();
}

PromptAnswer MessageBoxPrompts::Ask(std::string_view text, PromptIcon icon) {
  QMessageBox box(ToIcon(icon), caption_, ToQString(text), QMessageBox::Yes | QMessageBox::No, parent_);
  box.setDefaultButton(QMessageBox::Yes);
  WidenForCaption(box);
  return box.exec() == QMessageBox::Yes ? PromptAnswer::kYes : PromptAnswer::kNo;
}

}  // namespace common
