#pragma once
// The new-map wizard: a sheet of three pages, one class each, over the
// wizard's form, and the NewMapWizard the document runs.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWizard>
#include <QWizardPage>

#include "common/open_file_chooser.h"
#include "common/prompts.h"
#include "tessel/dialogs/new_map_form.h"
#include "tessel/dialogs/qt/corner_entry.h"
#include "tessel/dialogs/new_map_wizard.h"

namespace tessel {

// The two lines of introduction.
class CPropertyPageCreateMapdata1 : public QWizardPage {
  Q_OBJECT
 public:
  explicit CPropertyPageCreateMapdata1(QWidget* parent = nullptr);
};

// The image file, with its browse button.
class CPropertyPageCreateMapdata2 : public QWizardPage {
  Q_OBJECT
 public:
  CPropertyPageCreateMapdata2(NewMapForm& form, common::OpenFileChooser& chooser, QWidget* parent = nullptr);
  void initializePage() override;
  bool validatePage() override;
  QLineEdit* PathEdit() const { return path_; }
  QPushButton* BrowseButton() const { return browse_; }

 private:
  void Browse();

  NewMapForm* form_;                  // not owned
  common::OpenFileChooser* chooser_;  // not owned
  QLineEdit* path_ = nullptr;
  QPushButton* browse_ = nullptr;
  bool shown_ = false;
};

// The corners and the layer; Finish is decided here.
class CPropertyPageCreateMapdata3 : public QWizardPage {
  Q_OBJECT
 public:
  CPropertyPageCreateMapdata3(NewMapForm& form, common::Prompts& prompts, QWidget* parent = nullptr);
  void initializePage() override;
  bool validatePage() override;
  CornerEntry* Entry() const { return entry_; }
  // The line about the image's own georeference; hidden when it has none.
  QLabel* GeoreferenceLine() const { return georeference_; }

 private:
  NewMapForm* form_;          // not owned
  common::Prompts* prompts_;  // not owned
  CornerEntry* entry_ = nullptr;
  QLabel* georeference_ = nullptr;
  bool shown_ = false;
};

class CPropertySheetCreateMapdata : public QWizard {
  Q_OBJECT
 public:
  CPropertySheetCreateMapdata(NewMapForm& form, common::OpenFileChooser& chooser, common::Prompts& prompts,
                              QWidget* parent = nullptr);
  // Shows startPage (0 to 2) first; the earlier pages stay reachable with Back.
  void StartOn(int startPage);

  CPropertyPageCreateMapdata1* IntroPage() const { return intro_; }
  CPropertyPageCreateMapdata2* ImagePage() const { return image_; }
  CPropertyPageCreateMapdata3* CornersPage() const { return corners_; }

 private:
  CPropertyPageCreateMapdata1* intro_;
  CPropertyPageCreateMapdata2* image_;
  CPropertyPageCreateMapdata3* corners_;
};

// The wizard as the document runs it. The settings give the last image and
// layer and take the colour code; all three outlive the wizard.
class QtNewMapWizard : public NewMapWizard {
 public:
  // The placement port, when given, places a chosen image by its own
  // georeference; it outlives the wizard.
  QtNewMapWizard(SettingsStore& settings, QWidget* mainWindow, common::Prompts& prompts,
                 common::OpenFileChooser& chooser, ImagePlacementPort* placement = nullptr)
      : settings_(&settings), mainWindow_(mainWindow), prompts_(&prompts), chooser_(&chooser), placement_(placement) {}
  std::optional<NewMapResult> Run(int startPage, const std::filesystem::path& imagePath) override;

 private:
  SettingsStore* settings_;           // not owned
  QWidget* mainWindow_;               // not owned
  common::Prompts* prompts_;          // not owned
  common::OpenFileChooser* chooser_;  // not owned
  ImagePlacementPort* placement_;     // not owned, may be null
};

}  // namespace tessel
