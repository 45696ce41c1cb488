/*
 * Leads the user through introduction, image file and corners, and turns the answers into a
 * NewMapResult. The pages share one NewMapForm: the image page stores its path there, and the
 * corners page asks it for a proposal and then calls Finish, whose outcome decides whether the
 * wizard may close. Run owns the form and the sheet for one pass and reads the result from the
 * form after acceptance.
 */
#include "tessel/dialogs/qt/new_map_wizard_pages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "common/qt/dialog_frame.h"
#include "common/qt/qt_text.h"
#include "tessel/res/strings.h"

namespace tessel {
namespace {

namespace text = res::text;
using common::ToQString;

QLabel* WrappedLabel(std::string_view text, QWidget* parent) {
  auto* label = new QLabel(ToQString(text), parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

CPropertyPageCreateMapdata1::CPropertyPageCreateMapdata1(QWidget* parent) : QWizardPage(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(WrappedLabel(text::kWizardIntroFirstLine, this));
  layout->addWidget(WrappedLabel(text::kWizardIntroSecondLine, this));
  layout->addStretch(1);
}

CPropertyPageCreateMapdata2::CPropertyPageCreateMapdata2(NewMapForm& form, common::OpenFileChooser& chooser,
                                                         QWidget* parent)
    : QWizardPage(parent), form_(&form), chooser_(&chooser) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(WrappedLabel(text::kWizardImageLabel, this));
  auto* row = new QHBoxLayout;
  path_ = new QLineEdit(this);
  path_->setObjectName(ControlName(res::ControlId::kWizardImagePath));
  browse_ = new QPushButton(ToQString(text::kWizardBrowse), this);
  browse_->setObjectName(ControlName(res::ControlId::kWizardBrowse));
  // Keeps Browse from becoming the default button, which Enter would press.
  browse_->setAutoDefault(false);
  row->addWidget(path_, 1);
  row->addWidget(browse_);
  layout->addLayout(row);
  layout->addStretch(1);
  connect(browse_, &QPushButton::clicked, this, [this] { Browse(); });
}

void CPropertyPageCreateMapdata2::initializePage() {
  // The wizard calls this each time Next leads here. The flag keeps a path the user typed from
  // being overwritten after Back and Next.
  if (shown_) return;
  shown_ = true;
  path_->setText(ToQString(form_->InitialImagePath()));
}

bool CPropertyPageCreateMapdata2::validatePage() {
  // The path is not checked: the document says what an unusable image gives.
  form_->imagePath = common::ToUtf8(path_->text());
  return true;
}

void CPropertyPageCreateMapdata2::Browse() {
  // The typed path goes to the form first, so the file request is built from it. If the choice is
  // cancelled, the typed path stays in both places.
  form_->imagePath = common::ToUtf8(path_->text());
  const std::optional<common::OpenFileChoice> choice = chooser_->ChooseOpenFile(form_->BrowseRequest(form_->imagePath));
  if (!choice) return;
  form_->imagePath = choice->path;
  path_->setText(ToQString(choice->path));
}

CPropertyPageCreateMapdata3::CPropertyPageCreateMapdata3(NewMapForm& form, common::Prompts& prompts, QWidget* parent)
    : QWizardPage(parent), form_(&form), prompts_(&prompts) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(WrappedLabel(text::kWizardCornersLabel, this));
  entry_ = new CornerEntry(text::kLayerLabel, this);
  layout->addWidget(entry_);
  georeference_ = new QLabel(this);
  georeference_->setObjectName("georeferenceLine");
  georeference_->setWordWrap(true);
  georeference_->hide();
  layout->addWidget(georeference_);
  layout->addStretch(1);
  // The corners read "0" until a proposal brings texts of its own.
  CornerTexts zeros;
  zeros.fill("0");
  entry_->SetTexts(zeros);
}

void CPropertyPageCreateMapdata3::initializePage() {
  // Each image chosen is asked once where it lies; a warp may take a while.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Asked on every visit, since the image may have changed after Back. No proposal leaves the page
  // as it stands; a proposal without texts keeps the corners but still updates the line, and an
  // empty line hides the label. Override cursors form a stack, so the one set above needs exactly
  // one restore.
  const std::optional<CornerProposal> proposal = form_->ProposeCorners();
  QApplication::restoreOverrideCursor();
  if (proposal) {
    if (proposal->texts) entry_->SetTexts(*proposal->texts);
    georeference_->setText(ToQString(proposal->line));
    georeference_->setVisible(!proposal->line.empty());
  }
  // Layer and colour are preset on the first visit only, so later choices survive Back and Next.
  if (shown_) return;
  shown_ = true;
  entry_->SetLayerIndex(form_->InitialLayerIndex());
  entry_->SetColourIndex(form_->InitialColourIndex());
}

bool CPropertyPageCreateMapdata3::validatePage() {
  // False keeps the wizard on this page. A field refusal comes first because it names the field to
  // focus; a corner message concerns no single field, so the focus stays where it is.
  const FinishOutcome outcome = form_->Finish(entry_->Texts(), entry_->LayerIndex(), entry_->ColourIndex());
  if (outcome.fieldRefusal) {
    prompts_->Show(outcome.fieldRefusal->message, common::PromptIcon::kWarning);
    entry_->FocusField(outcome.fieldRefusal->field);
    return false;
  }
  if (outcome.cornerMessage) {
    prompts_->Show(*outcome.cornerMessage, common::PromptIcon::kWarning);
    return false;
  }
  return outcome.finished;
}

CPropertySheetCreateMapdata::CPropertySheetCreateMapdata(NewMapForm& form, common::OpenFileChooser& chooser,
                                                         common::Prompts& prompts, QWidget* parent)
    : QWizard(parent),
      intro_(new CPropertyPageCreateMapdata1(this)),
      image_(new CPropertyPageCreateMapdata2(form, chooser, this)),
      corners_(new CPropertyPageCreateMapdata3(form, prompts, this)) {
  setWizardStyle(QWizard::ClassicStyle);
  setOptions(options() & ~QWizard::HaveHelpButton);
  setWindowTitle(ToQString(text::kWizardCaption));
  setPage(kNewMapIntroPage, intro_);
  setPage(kNewMapImagePage, image_);
  setPage(kNewMapCornersPage, corners_);
  setStartId(kNewMapIntroPage);
  setButtonText(QWizard::BackButton, ToQString(res::text::kWizardBack));
  setButtonText(QWizard::NextButton, ToQString(res::text::kWizardNext));
  setButtonText(QWizard::FinishButton, ToQString(res::text::kWizardFinish));
  setButtonText(QWizard::CancelButton, ToQString(text::kCancel));
  // A wizard's window shows the caption of the page it is on.
  connect(this, &QWizard::currentIdChanged, this, [this](int id) {
    // The id is -1 while the wizard has no current page; the caption is then left alone.
    if (id >= 0) setWindowTitle(ToQString(text::kWizardPageCaption));
  });
  common::FixDialogFrame(*this);
}

void CPropertySheetCreateMapdata::StartOn(int startPage) {
  // restart() makes the first page current, and each next() validates the page it leaves and
  // initializes the one it enters. With startPage 2, the image page is thus filled and its path
  // stored in the form before the corners page opens. The loop relies on the earlier pages
  // accepting, as both do; a page that refused would hold it forever.
  restart();
  while (currentId() < startPage && currentId() >= 0) next();
}

std::optional<NewMapResult> QtNewMapWizard::Run(int startPage, const std::filesystem::path& imagePath) {
  NewMapForm form(*settings_, placement_);
  // Must come before StartOn, which may already initialize the image page from the form's initial
  // path.
  if (!imagePath.empty()) form.PresetImagePath(imagePath.string());
  CPropertySheetCreateMapdata sheet(form, *chooser_, *prompts_, mainWindow_);
  sheet.StartOn(startPage);
  if (sheet.exec() != QDialog::Accepted) return std::nullopt;
  NewMapResult result;
  result.imagePath = form.imagePath;
  result.warped = form.ReadsWarped();
  result.corners = form.Corners();
  result.layer = form.Layer();
  return result;
}

}  // namespace tessel
