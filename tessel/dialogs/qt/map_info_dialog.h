#pragma once
// The map information dialog (152) over its form, and the runner the map
// information command uses.

#include <QDialog>
#include <QPushButton>

#include "common/prompts.h"
#include "tessel/dialogs/map_info_form.h"
#include "tessel/dialogs/qt/corner_entry.h"

namespace tessel {

class CMapInfoDialog : public QDialog {
  Q_OBJECT
 public:
  CMapInfoDialog(MapInfoForm& form, common::Prompts& prompts, QWidget* parent = nullptr);
  // OK: the map takes the values, or the first refused field is said and
  // has the focus, and the dialog stays.
  void accept() override;

  CornerEntry* Entry() const { return entry_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  MapInfoForm* form_;         // not owned
  common::Prompts* prompts_;  // not owned
  CornerEntry* entry_ = nullptr;
  QPushButton* ok_ = nullptr;
};

class QtMapInfoDialogRunner : public MapInfoDialogRunner {
 public:
  QtMapInfoDialogRunner(QWidget* parent, common::Prompts& prompts) : parent_(parent), prompts_(&prompts) {}
  bool Run(MapInfoForm& form) override;

 private:
  QWidget* parent_;           // not owned
  common::Prompts* prompts_;  // not owned
};

}  // namespace tessel
