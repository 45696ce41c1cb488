#pragma once
// The map information command (32779): the dialog edits the corners and the
// layer of the document's map; after OK the document is modified and its
// views are told that the map changed, so that the markers placed by the
// old corners move at once.

#include "tessel/dialogs/map_info_form.h"
#include "tessel/document/tessel_doc.h"

namespace tessel {

// True when the dialog closed with OK and the map took its values.
bool EditMapInfo(CTesselDoc& document, MapInfoDialogRunner& dialog);

// The command runs through the dialog from now on; it outlives the
// document's use of it.
void InstallMapInfoCommand(CTesselDoc& document, MapInfoDialogRunner& dialog);

}  // namespace tessel
