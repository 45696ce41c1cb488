/*
 * Puts the save question in a modal warning box and maps the pressed button to a
 * SaveChangesAnswer.
 */
#include "tessel/shell/qt/save_changes_box.h"

#include <QMessageBox>

#include "common/qt/message_box_prompts.h"
#include "common/qt/qt_text.h"

namespace tessel {

SaveChangesAnswer SaveChangesBox::AskSaveChanges(std::string_view text) {
  QMessageBox box(QMessageBox::Warning, caption_, common::ToQString(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent_);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::Cancel);
  common::WidenForCaption(box);
  switch (box.exec()) {
    case QMessageBox::Yes: return SaveChangesAnswer::kYes;
    case QMessageBox::No: return SaveChangesAnswer::kNo;
    // Anything but an explicit Yes or No counts as Cancel, so dismissing the box neither saves nor
    // discards.
    default: return SaveChangesAnswer::kCancel;
  }
}

}  // namespace tessel
