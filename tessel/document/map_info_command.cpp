/*
 * Runs the map information dialog over the open map; only after OK is the document marked modified
 * and then the views told, and without a map or while busy nothing happens.
 */
#include "tessel/document/map_info_command.h"

namespace tessel {

bool EditMapInfo(CTesselDoc& document, MapInfoDialogRunner& dialog) {
  if (document.Map() == nullptr || document.IsBusy()) return false;
  MapInfoForm form(*document.Map());
  if (!dialog.Run(form)) return false;
  document.SetModifiedFlag(true);
  document.Observers().NotifyUpdate(UpdateHint::kMapChanged);
  return true;
}

void InstallMapInfoCommand(CTesselDoc& document, MapInfoDialogRunner& dialog) {
  document.SetCommandAction(res::CommandId::kEditMapInfo, [&document, &dialog] { EditMapInfo(document, dialog); });
}

}  // namespace tessel
