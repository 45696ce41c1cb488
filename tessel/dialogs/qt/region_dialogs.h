#pragma once
// The region name dialog (135) and the region list dialog (134), and the
// runners the region commands use.

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "common/prompts.h"
#include "tessel/dialogs/regions.h"

namespace tessel {

class CRegionNameDialog : public QDialog {
  Q_OBJECT
 public:
  CRegionNameDialog(common::Prompts& prompts, QWidget* parent = nullptr);
  // An empty name is refused and the edit keeps the focus.
  void accept() override;
  std::string Name() const;
  QLineEdit* NameEdit() const { return edit_; }

 private:
  common::Prompts* prompts_;  // not owned
  QLineEdit* edit_ = nullptr;
};

class CRegionListDialog : public QDialog {
  Q_OBJECT
 public:
  CRegionListDialog(RegionListForm& form, QWidget* parent = nullptr);
  // Recall of the selected item; does nothing without one.
  void accept() override;
  // Cancel, Esc and the close box: the working copy is written back.
  void reject() override;

  QTreeWidget* List() const { return list_; }
  QPushButton* RecallButton() const { return recall_; }
  QPushButton* DeleteButton() const { return delete_; }
  QCheckBox* ScrollToCenterBox() const { return scroll_; }

 private:
  void Fill();
  void UpdateButtons();
  void DeleteSelected();
  // The entry of the selected item, or -1.
  int SelectedEntry() const;

  RegionListForm* form_;  // not owned
  QTreeWidget* list_ = nullptr;
  QCheckBox* scroll_ = nullptr;
  QPushButton* recall_ = nullptr;
  QPushButton* delete_ = nullptr;
  // The item under the resting pointer becomes selected after a moment.
  QTimer hover_;
  QTreeWidgetItem* hovered_ = nullptr;
};

class QtRegionNameDialogRunner : public RegionNameDialogRunner {
 public:
  QtRegionNameDialogRunner(QWidget* parent, common::Prompts& prompts) : parent_(parent), prompts_(&prompts) {}
  std::optional<std::string> Run() override;

 private:
  QWidget* parent_;           // not owned
  common::Prompts* prompts_;  // not owned
};

class QtRegionListDialogRunner : public RegionListDialogRunner {
 public:
  explicit QtRegionListDialogRunner(QWidget* parent) : parent_(parent) {}
  bool Run(RegionListForm& form) override;

 private:
  QWidget* parent_;  // not owned
};

}  // namespace tessel
