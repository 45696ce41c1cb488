/*
 * Lays out the converter window and joins it to a GleanorDialogLogic object, which is handed the
 * window as a GleanorDialogView. Clicks on the browse and convert buttons go to the logic, and the
 * view overrides let it read, fill, disable and repaint the controls. RunGleanorDialog wraps the
 * window's life: it loads the settings, lets the dialog work on them by reference and saves them
 * once the dialog is gone. This relies on reject() calling the logic before the window closes.
 */
#include "gleanor/qt/gleanor_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/qt/message_box_prompts.h"
#include "common/qt/qt_folder_browser.h"
#include "common/qt/qt_save_file_chooser.h"
#include "common/qt/qt_text.h"
#include "gleanor/messages.h"
#include "gleanor/qt/about_dialog.h"
#include "gleanor/qt/gleanor_icon.h"

namespace gleanor {

using common::ToQString;
using common::ToUtf8;

namespace {
constexpr std::string_view kHelpMenu = "ﾍﾙﾌﾟ(&H)";
constexpr int kMinimumEditWidth = 320;
}  // namespace

CGleanorDialog::CGleanorDialog(GleanorSettings& settings, const GleanorDialogPorts& ports, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(ToQString(text::kDialogCaption));
  setWindowIcon(GleanorIcon());

  mapFolder_ = new QLineEdit;
  mapFolder_->setMinimumWidth(kMinimumEditWidth);
  auto* browseFolder = new QPushButton(ToQString(text::kBrowse));
  outputFile_ = new QLineEdit;
  auto* browseOutput = new QPushButton(ToQString(text::kBrowse));
  createPdb_ = new QCheckBox(ToQString(text::kCreatePdb));
  auto* convert = new QPushButton(ToQString(text::kConvert));
  auto* close = new QPushButton(ToQString(text::kClose));
  // Enter converts wherever the focus is, as the dialog's default button.
  for (QPushButton* b : {browseFolder, browseOutput, close}) b->setAutoDefault(false);
  convert->setDefault(true);

  // The pointers do not own the widgets; the dialog does, through its layouts. An identifier left
  // out here makes Control() return null and EnableControl() do nothing.
  controls_ = {{ControlId::Convert, convert},           {ControlId::Close, close},
               {ControlId::MapFolder, mapFolder_},      {ControlId::BrowseFolder, browseFolder},
               {ControlId::BrowseOutput, browseOutput}, {ControlId::CreatePdb, createPdb_},
               {ControlId::OutputFile, outputFile_}};
  // The name carries the numeric value of the identifier, so a value of 5 gives "control5";
  // renumbering ControlId changes the names.
  for (const auto& [id, widget] : controls_) widget->setObjectName(QStringLiteral("control%1").arg(static_cast<int>(id)));

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(ToQString(text::kFolderLabel)), 0, 0, 1, 2);
  fields->addWidget(mapFolder_, 1, 0);
  fields->addWidget(browseFolder, 1, 1);
  fields->addWidget(new QLabel(ToQString(text::kOutputLabel)), 2, 0, 1, 2);
  fields->addWidget(outputFile_, 3, 0);
  fields->addWidget(browseOutput, 3, 1);
  fields->addWidget(createPdb_, 4, 0, 1, 2);
  // Extra width goes to the edit fields in column 0, while the browse buttons keep theirs.
  fields->setColumnStretch(0, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(convert);
  buttons->addWidget(close);

  // The desktop's window menu cannot be extended here, so the about item has
  // a menu of its own.
  auto* menuBar = new QMenuBar(this);
  QMenu* help = menuBar->addMenu(ToQString(kHelpMenu));
  aboutAction_ = help->addAction(ToQString(text::kAboutMenuItem));
  connect(aboutAction_, &QAction::triggered, this, &CGleanorDialog::ShowAbout);

  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menuBar);
  layout->addLayout(fields);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  // The window can be enlarged but not shrunk below what the layout needs.
  layout->setSizeConstraint(QLayout::SetMinimumSize);

  common::Prompts* prompts = ports.prompts;
  // Each port left null is replaced by a Qt object that the dialog owns. Those members are
  // declared before logic_, so they are destroyed after it and the references it was given stay
  // valid for its whole life.
  if (prompts == nullptr) {
    ownPrompts_ = std::make_unique<common::MessageBoxPrompts>(this, ToQString(text::kDialogCaption));
    prompts = ownPrompts_.get();
  }
  common::FolderBrowser* folderBrowser = ports.folderBrowser;
  if (folderBrowser == nullptr) {
    ownFolderBrowser_ = std::make_unique<common::QtFolderBrowser>(this);
    folderBrowser = ownFolderBrowser_.get();
  }
  common::SaveFileChooser* fileChooser = ports.fileChooser;
  if (fileChooser == nullptr) {
    ownFileChooser_ = std::make_unique<common::QtSaveFileChooser>(this);
    fileChooser = ownFileChooser_.get();
  }
  // GleanorDialogView is a private base, so the conversion has to happen here inside the class;
  // std::make_unique could not convert *this itself.
  GleanorDialogView& view = *this;
  logic_ = std::make_unique<GleanorDialogLogic>(settings, view, *prompts, *folderBrowser, *fileChooser,
                                                ports.convert ? ports.convert : ConvertFunction(Convert));

  connect(browseFolder, &QPushButton::clicked, this, [this] { logic_->OnBrowseFolder(); });
  connect(browseOutput, &QPushButton::clicked, this, [this] { logic_->OnBrowseOutput(); });
  connect(convert, &QPushButton::clicked, this, [this] { logic_->OnConvert(); });
  connect(close, &QPushButton::clicked, this, &CGleanorDialog::reject);

  // This comes last because the logic may call back into the view, which needs the widgets and
  // controls_ to be filled in.
  logic_->OnInitDialog();
}

CGleanorDialog::~CGleanorDialog() = default;

QWidget* CGleanorDialog::Control(ControlId id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

void CGleanorDialog::reject() {
  // The logic runs first, while the window is still open: exec() returns after the close, and
  // RunGleanorDialog then saves whatever the settings hold.
  logic_->OnClose();
  QDialog::reject();
}

void CGleanorDialog::ShowAbout() {
  CAboutDlg about(this);
  about.exec();
}

DialogFields CGleanorDialog::GetFields() {
  // The values are matched to DialogFields by position. The first two are both strings, so
  // swapping them would still compile.
  return {ToUtf8(mapFolder_->text()), ToUtf8(outputFile_->text()), createPdb_->isChecked()};
}

void CGleanorDialog::SetFields(const DialogFields& fields) {
  mapFolder_->setText(ToQString(fields.mapFolder));
  outputFile_->setText(ToQString(fields.outputFile));
  createPdb_->setChecked(fields.createPdb);
}

void CGleanorDialog::EnableControl(ControlId id, bool enable) {
  if (QWidget* w = Control(id)) w->setEnabled(enable);
}

// repaint() paints at once, whereas update() would wait for the event loop, which does not run
// while a click handler is busy.
void CGleanorDialog::RepaintNow() { repaint(); }

int RunGleanorDialog(common::Profile& profile, const GleanorDialogPorts& ports) {
  GleanorSettings settings = GleanorSettings::Load(profile);
  {
    // The inner block destroys the dialog, and its logic with it, before the settings it refers to
    // are saved.
    CGleanorDialog dialog(settings, ports);
    dialog.exec();
  }
  settings.Save(profile);
  // The status tells only whether the profile was written; the dialog's own result is ignored.
  return profile.Sync() ? 0 : 1;
}

}  // namespace gleanor
