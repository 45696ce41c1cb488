/*
 * Builds the map dialogs first and hooks them to the document in a second step, since the wizard
 * is needed before the document exists.
 */
#include "tessel/shell/qt/wizard_wiring.h"

#include "tessel/document/map_info_command.h"
#include "tessel/document/region_commands.h"

namespace tessel {

// Members are initialized in declaration order, so placement_ is already constructed when wizard_
// gets its address.
MapDialogs::MapDialogs(SettingsStore& settings, QWidget* mainWindow, common::Prompts& prompts,
                       common::OpenFileChooser& imageChooser)
    : settings_(&settings),
      prompts_(&prompts),
      wizard_(settings, mainWindow, prompts, imageChooser, &placement_),
      mapInfo_(mainWindow, prompts),
      regionName_(mainWindow, prompts),
      regionList_(mainWindow) {}

void MapDialogs::Install(CTesselDoc& document) {
  InstallMapInfoCommand(document, mapInfo_);
  InstallRegionCommands(document, *settings_, regionName_, regionList_, *prompts_);
}

}  // namespace tessel
