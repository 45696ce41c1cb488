#pragma once
// What the converter's dialog does, apart from drawing it: its fields, the
// order in which it disables and enables its controls around a conversion,
// the folder and file choosers, and what reaches the settings. The window
// implements GleanorDialogView and forwards its buttons here.

#include <functional>
#include <string>
#include <string_view>

#include "common/folder_picker.h"
#include "common/prompts.h"
#include "common/save_file_chooser.h"
#include "gleanor/conversion.h"
#include "gleanor/gleanor_settings.h"

namespace gleanor {

// The dialog's controls, by the identifiers its buttons and fields always had.
enum class ControlId : int {
  Convert = 1,       // default button "ﾏｯﾌﾟﾃﾞｰﾀ作成(&A)"
  Close = 2,         // "閉じる"
  MapFolder = 1000,  // edit: the tile folder
  BrowseFolder = 1004,
  BrowseOutput = 1005,
  CreatePdb = 1006,  // check box
  OutputFile = 1008, // edit: the output path
};

struct DialogFields {
  std::string mapFolder;
  std::string outputFile;
  bool createPdb = false;
  friend bool operator==(const DialogFields&, const DialogFields&) = default;
};

class GleanorDialogView {
 public:
  virtual ~GleanorDialogView();
  virtual DialogFields GetFields() = 0;
  virtual void SetFields(const DialogFields& fields) = 0;
  virtual void EnableControl(ControlId id, bool enable) = 0;
  // Paints the window at once, while the conversion keeps events waiting.
  virtual void RepaintNow() = 0;
};

using ConvertFunction = std::function<ConversionResult(std::string_view folder, std::string_view output, OutputForm form)>;

class GleanorDialogLogic {
 public:
  // None of the references is owned; all must outlive the logic.
  GleanorDialogLogic(GleanorSettings& settings, GleanorDialogView& view, common::Prompts& prompts,
                     common::FolderBrowser& folderBrowser, common::SaveFileChooser& fileChooser,
                     ConvertFunction convert = Convert);

  void OnInitDialog();
  void OnBrowseFolder();
  void OnBrowseOutput();
  // Returns whether a file was written; a refusal has been shown by then.
  bool OnConvert();
  void OnClose();

  const DialogFields& Fields() const { return fields_; }

 private:
  void TakeFields() { fields_ = view_->GetFields(); }
  void ShowFields() { view_->SetFields(fields_); }
  void StoreFields();

  GleanorSettings* settings_;            // not owned
  GleanorDialogView* view_;              // not owned
  common::Prompts* prompts_;             // not owned
  common::FolderBrowser* folderBrowser_; // not owned
  common::SaveFileChooser* fileChooser_; // not owned
  ConvertFunction convert_;
  DialogFields fields_;
};

}  // namespace gleanor
