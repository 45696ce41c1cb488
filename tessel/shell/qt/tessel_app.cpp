#include "tessel/shell/qt/tessel_app.h"

#include <QApplication>
#include <QMetaObject>

#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/qt/message_box_prompts.h"
#include "tessel/view/qt/qt_image_clipboard.h"
#include "common/qt/qt_open_file_chooser.h"
#include "common/qt/qt_profile.h"
#include "common/qt/qt_save_file_chooser.h"
#include "common/qt/qt_text.h"
#include "common/qt/qt_translations.h"
#include "tessel/dialogs/qt/export_progress_dialog.h"
#include "tessel/document/app_commands.h"
#include "tessel/document/tessel_doc.h"
#include "tessel/res/strings.h"
#include "tessel/shell/command_chain.h"
#include "tessel/shell/qt/about_dialog.h"
#include "tessel/shell/qt/export_wiring.h"
#include "tessel/shell/qt/raster_wiring.h"
#include "tessel/shell/qt/main_frame.h"
#include "tessel/shell/qt/save_changes_box.h"
#include "tessel/shell/qt/tessel_icon.h"
#include "tessel/shell/qt/wizard_wiring.h"
#include "tessel/shell/startup_arguments.h"
#include "tessel/view/qt/tessel_view.h"

namespace tessel {
namespace {

// The view model beside the document: the model's way to the map and the
// track log, and the document's way to the view's centring and selection.
// It joins the document's observers for as long as it lives.
class DocumentView final : public ViewDocument, public ViewPort {
 public:
  DocumentView(CTesselDoc& document, SettingsStore& settings) : document_(document), model(*this, settings) {
    document_.Observers().Add(&model);
    document_.SetView(this);
  }
  ~DocumentView() override {
    document_.SetView(nullptr);
    document_.Observers().Remove(&model);
  }
  DocumentView(const DocumentView&) = delete;
  DocumentView& operator=(const DocumentView&) = delete;

  CMapSource* GetSource() const override { return document_.Map(); }
  const TrackLog& GetTrackLog() const override { return document_.GetTrackLog(); }
  void CenterOnPixel(imaging::Point pixel) override { model.CenterOnPixel(pixel); }
  void CenterOnStoredCenter() override { model.CenterOnStoredCenter(); }
  imaging::Rect Selection() const override { return model.Selection(); }
  // A recalled region; the region command centres on it itself when the
  // user asked for that.
  void SetSelection(const imaging::Rect& rect) override { model.SetSelection(rect, SelectionCentring::kKeep); }
  imaging::Point ScrollPosition() const override { return model.ScrollPosition(); }
  void ScrollToPosition(imaging::Point p) override { model.ScrollToPosition(p); }

 private:
  CTesselDoc& document_;

 public:
  TesselViewModel model;
};

}  // namespace

CTesselApp::CTesselApp(common::Profile& profile, SettingsWriting writing) : settings_(profile), writing_(writing) {}

CTesselApp::~CTesselApp() = default;

CMainFrame& CTesselApp::CreateMainFrame() {
  if (!frame_) {
    frame_ = std::make_unique<CMainFrame>(settings_);
    frame_->SetCommandTarget(RouteSlot::kApplication, this);
  }
  return *frame_;
}

void CTesselApp::LinkDocument(DocumentLink link) {
  document_ = std::move(link);
  CMainFrame& frame = CreateMainFrame();
  frame.SetCommandTarget(RouteSlot::kDocument, document_.commands);
  frame.ObserveDocument(document_.observers);
  frame.SetCanClose(document_.canClose);
}

void CTesselApp::Start(const std::optional<std::string>& file) {
  CMainFrame& frame = CreateMainFrame();
  frame.ShowAtStartPlacement();
  if (!file) return;
  // Opened from the event loop: the view centres the map on the stored
  // centre, which needs the view's size, and an error message has the main
  // window behind it.
  QMetaObject::invokeMethod(
      &frame, [this, path = *file] { OpenAtStart(path); }, Qt::QueuedConnection);
}

void CTesselApp::OpenAtStart(const std::string& file) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(file, error);
  if (error) path = file;
  if (document_.openFile) {
    document_.openFile(path.string());
  } else {
    std::cerr << "tessel: " << path.string() << ": there is no document to open it in\n";
  }
}

bool CTesselApp::ExitInstance() {
  if (exited_) return saved_;
  exited_ = true;
  // The window goes first: it stops observing the document and stores no
  // placement after the settings are written.
  frame_.reset();
  saved_ = writing_ == SettingsWriting::kNever || settings_.Save();
  return saved_;
}

void CTesselApp::ShowAboutBox() {
  CAboutDlg about(frame_.get());
  about.exec();
}

bool CTesselApp::Handles(res::CommandId id) const { return id == res::CommandId::kAppAbout; }

bool CTesselApp::IsEnabled(res::CommandId) const { return true; }

void CTesselApp::Execute(res::CommandId id) {
  if (id == res::CommandId::kAppAbout) ShowAboutBox();
}

int RunTesselWindow(int argc, char** argv) {
  // Qt takes its own options out of argv; what is left keeps the bytes of
  // the file name as the shell gave them.
  QApplication app(argc, argv);
  QApplication::setOrganizationName(common::ToQString(common::kCompanyName));
  QApplication::setApplicationName(common::ToQString(res::text::kAppTitle));
  QApplication::setWindowIcon(TesselIcon());
  common::InstallJapaneseQtTexts(app);

  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const StartupRequest request = ParseStartupArguments(args);
  switch (request.action) {
    case StartupAction::kRun:
      break;
    case StartupAction::kHelp:
      std::cout << StartupHelp();
      return 0;
    case StartupAction::kVersion:
      std::cout << VersionText() << "\n";
      return 0;
    case StartupAction::kUsageError:
      std::cerr << "tessel: " << request.error << "\nTry 'tessel --help'.\n";
      return kExitUsage;
  }

  common::QtProfile profile(res::text::kAppTitle);
  SettingsWriting writing = SettingsWriting::kAtExit;
  if (!profile.IsUsable()) {
    // Writing at exit would lose what the file holds; the user may mend it.
    // One that is no regular file is not even opened: a FIFO would hold the
    // start for ever.
    std::cerr << "tessel: the settings in " << profile.FileName() << " cannot be read"
              << (profile.Refusal().empty() ? "" : " (" + profile.Refusal() + ")")
              << "; this run starts with the defaults and keeps no settings\n";
    writing = SettingsWriting::kNever;
  }
  CTesselApp tessel(profile, writing);
  CMainFrame& frame = tessel.CreateMainFrame();

  // The document and what it reaches the user through; all of them outlive
  // the main window, which ExitInstance takes away first.
  const QString caption = common::ToQString(res::text::kAppTitle);
  common::MessageBoxPrompts prompts(&frame, caption);
  SaveChangesBox saveChanges(&frame, caption);
  common::QtOpenFileChooser openChooser(&frame);
  common::QtSaveFileChooser saveChooser(&frame);
  MapDialogs mapDialogs(tessel.Settings(), &frame, prompts, openChooser);
  DocumentPorts ports;
  ports.prompts = &prompts;
  ports.saveChanges = &saveChanges;
  ports.openChooser = &openChooser;
  ports.saveChooser = &saveChooser;
  ports.frame = &frame;
  // A save writes every tile of the map: it shows the export's progress window.
  QtExportProgress saveProgress(&frame);
  ports.progress = &saveProgress;
  ports.wizard = &mapDialogs.Wizard();
  QtRasterPort rasters(&frame);
  ports.rasters = &rasters;
  CTesselDoc document(tessel.Settings(), ports);
  InstallExportCommand(document, tessel.Settings(), &frame, prompts);
  InstallTileServerCommand(document, tessel.Settings(), &frame, prompts);
  mapDialogs.Install(document);
  AppCommands appCommands(tessel.Settings(), document, openChooser);
  CommandChain documentCommands{&document, &appCommands};
  tessel.LinkDocument({&documentCommands, &document.Observers(),
                       [&appCommands](const std::string& path) { appCommands.OpenCommandLineFile(path); },
                       [&appCommands] { return appCommands.CanExit(); }});

  // The view: its model lives here beside the document, its window in the
  // frame, which owns it and takes it away first.
  DocumentView documentView(document, tessel.Settings());
  QtImageClipboard clipboard;
  auto* view = new CTesselView(documentView.model);
  view->SetClipboard(&clipboard);
  view->SetPrompts(&prompts);
  view->SetPopupMenuFactory([&frame](QWidget* parent) { return frame.CreatePopupMenu(res::ViewPopupMenu(), parent); });
  view->SetDropHandler([&appCommands, &document](DropAction action, const std::filesystem::path& file) {
    if (action == DropAction::kOpenMap) appCommands.OpenDocumentFile(file);
    if (action == DropAction::kNewMapFromImage) document.NewMapFromImage(file);
  });
  QObject::connect(view, &CTesselView::CommandStatesChanged, &frame, &CMainFrame::RefreshCommandStates);
  frame.SetView(view);
  frame.SetCommandTarget(RouteSlot::kView, view);

  tessel.Start(request.file);
  const int status = QApplication::exec();
  document.OnCloseDocument();
  if (!tessel.ExitInstance()) {
    std::cerr << "tessel: the settings could not be written to " << profile.FileName() << "\n";
    return status == 0 ? 1 : status;
  }
  return status;
}

}  // namespace tessel
