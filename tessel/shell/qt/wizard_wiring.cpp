#include "tessel/shell/qt/wizard_wiring.h"

#include "common/text_format.h"
#include "tessel/dialogs/new_map_form.h"
#include "tessel/document/map_info_command.h"
#include "tessel/document/region_commands.h"
#include "tessel/res/strings.h"

namespace tessel {

MapDialogs::MapDialogs(SettingsStore& settings, QWidget* mainWindow, common::Prompts& prompts,
                       common::OpenFileChooser& imageChooser)
    : settings_(&settings),
      prompts_(&prompts),
      imageChooser_(&imageChooser),
      controlPoints_(controlPointPort_, prompts, imageChooser, mainWindow),
      mainWindow_(mainWindow),
      wizard_(settings, mainWindow, prompts, imageChooser, &placement_, &controlPoints_),
      mapInfo_(mainWindow, prompts),
      regionName_(mainWindow, prompts),
      regionList_(mainWindow) {}

void MapDialogs::Install(CTesselDoc& document, RasterPort& rasters) {
  InstallMapInfoCommand(document, mapInfo_);
  InstallRegionCommands(document, *settings_, regionName_, regionList_, *prompts_);
  // A point's place may be taken from the map open in the editor.
  picker_ = std::make_unique<QtOpenMapPicker>(document, mainWindow_);
  controlPoints_.SetPicker(picker_.get());
  document.SetCommandAction(res::CommandId::kNewMapFromControlPoints, [this, &document, &rasters] {
    // The image is chosen as the wizard's image page chooses it.
    NewMapForm form(*settings_);
    const std::optional<common::OpenFileChoice> image =
        imageChooser_->ChooseOpenFile(form.BrowseRequest(settings_->bitmapFileName));
    if (!image) return;
    const std::filesystem::path path = image->path;
    const std::optional<PlacedImage> placed = controlPoints_.Run(path, std::nullopt);
    if (!placed) return;
    settings_->bitmapFileName = path.string();
    RasterPort::Opened opened =
        rasters.Open(path, MapServices{prompts_, nullptr}, settings_->mapLayer, false, &placed->placement);
    if (!opened.member) {
      if (!opened.cancelled) {
        prompts_->Show(common::FormatText(res::text::kOpenFailed, {path.string(), opened.reason}),
                       common::PromptIcon::kError);
      }
      return;
    }
    document.NewMapFromMember(std::move(opened.member), path.filename().string());
  });
}

}  // namespace tessel
