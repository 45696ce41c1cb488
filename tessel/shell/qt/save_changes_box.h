#pragma once
// The question whether to save a changed map, as a message box with Yes, No
// and Cancel; Esc and the window's close button answer Cancel.

#include <QString>
#include <QWidget>

#include "tessel/document/save_changes_prompt.h"

namespace tessel {

class SaveChangesBox : public SaveChangesPrompt {
 public:
  SaveChangesBox(QWidget* parent, QString caption) : parent_(parent), caption_(std::move(caption)) {}
  SaveChangesAnswer AskSaveChanges(std::string_view text) override;

 private:
  QWidget* parent_;  // non-owning
  QString caption_;
};

}  // namespace tessel
