/*
 * Moves the dialog's fields between the view, the settings and the converter. OnInitDialog fills
 * the view from the settings; the other handlers read the view back with TakeFields before they
 * use the fields. Choosing a path changes only the fields and the view, while the settings object
 * is written by OnConvert and OnClose.
 */
#include "gleanor/gleanor_dialog_logic.h"

#include "gleanor/messages.h"

namespace gleanor {

GleanorDialogView::~GleanorDialogView() = default;

GleanorDialogLogic::GleanorDialogLogic(GleanorSettings& settings, GleanorDialogView& view, common::Prompts& prompts,
                                       common::FolderBrowser& folderBrowser, common::SaveFileChooser& fileChooser,
                                       ConvertFunction convert)
    : settings_(&settings),
      view_(&view),
      prompts_(&prompts),
      folderBrowser_(&folderBrowser),
      fileChooser_(&fileChooser),
      convert_(std::move(convert)) {}

void GleanorDialogLogic::OnInitDialog() {
  fields_.mapFolder = settings_->mapFolder;
  fields_.outputFile = settings_->outputFile;
  // Any nonzero value ticks the box, and StoreFields writes a ticked box back as 1, so a stored 2
  // becomes 1.
  fields_.createPdb = settings_->createPdbFile != 0;
  ShowFields();
}

void GleanorDialogLogic::OnBrowseFolder() {
  // ShowFields later overwrites every field of the view, so edits typed since the last read must
  // be taken first or they would be lost.
  TakeFields();
  common::CFolderPicker picker(*folderBrowser_, fields_.mapFolder);
  if (picker.Run() == common::CFolderPicker::kOk) {
    fields_.mapFolder = picker.GetFolder();
    ShowFields();
  }
}

void GleanorDialogLogic::OnBrowseOutput() {
  TakeFields();
  common::SaveFileRequest request;
  request.initialPath = fields_.outputFile;
  request.defaultExtension = fields_.createPdb ? text::kPdbExtension : text::kMbpExtension;
  request.filter = fields_.createPdb ? text::kPdbFilter : text::kMbpFilter;
  if (auto chosen = fileChooser_->ChooseSaveFile(request)) {
    fields_.outputFile = *chosen;
    ShowFields();
  }
}

void GleanorDialogLogic::StoreFields() {
  settings_->mapFolder = fields_.mapFolder;
  settings_->outputFile = fields_.outputFile;
  settings_->createPdbFile = fields_.createPdb ? 1 : 0;
}

bool GleanorDialogLogic::OnConvert() {
  // Nothing can start a second conversion or close the window meanwhile.
  for (ControlId id : {ControlId::BrowseFolder, ControlId::BrowseOutput, ControlId::Convert, ControlId::Close,
                       ControlId::CreatePdb, ControlId::MapFolder, ControlId::OutputFile}) {
    view_->EnableControl(id, false);
  }
  // convert_ runs within this call, so the disabled controls have to be painted now to be seen
  // while it works.
  view_->RepaintNow();
  TakeFields();
  // Stored first, so these are the values kept even when the conversion fails.
  StoreFields();
  const ConversionResult result = convert_(fields_.mapFolder, fields_.outputFile,
                                           fields_.createPdb ? OutputForm::kPalmDatabase : OutputForm::kMapContainer);
  // The controls are enabled again only after this call has returned.
  if (!result.written) prompts_->Show(result.message, common::PromptIcon::kError);
  for (ControlId id : {ControlId::Convert, ControlId::Close, ControlId::CreatePdb, ControlId::BrowseOutput,
                       ControlId::BrowseFolder, ControlId::MapFolder, ControlId::OutputFile}) {
    view_->EnableControl(id, true);
  }
  view_->RepaintNow();
  return result.written;
}

void GleanorDialogLogic::OnClose() {
  TakeFields();
  StoreFields();
}

}  // namespace gleanor
