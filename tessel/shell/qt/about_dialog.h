#pragma once
// The about box: the icon, the program's name and version, an OK button.

#include <QDialog>

namespace tessel {

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace tessel
