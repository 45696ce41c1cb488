#pragma once
// The region commands' work: save the first view's selection under a name
// (32776), and recall or delete saved regions (32777). The regions live in
// the settings; a recall only sets the view's selection.

#include "common/prompts.h"
#include "tessel/dialogs/regions.h"
#include "tessel/document/tessel_doc.h"
#include "tessel/settings/settings_store.h"

namespace tessel {

// Asks for a name and stores the selection, in degrees of the document's
// map, in the entry of that name (after the overwrite question) or in the
// lowest free one. Nothing without a map, a view or a selection.
void SaveSelectionAsRegion(CTesselDoc& document, SettingsStore& settings, RegionNameDialogRunner& dialog,
                           common::Prompts& prompts);

// Runs the list dialog; after Recall the region, in pixels of the document's
// map, becomes the view's selection, and the view is centred on it when
// "Scroll to center" is set.
void RecallRegion(CTesselDoc& document, SettingsStore& settings, RegionListDialogRunner& dialog,
                  common::Prompts& prompts);

// Both commands run through the given dialogs from now on; they outlive the
// document's use of them.
void InstallRegionCommands(CTesselDoc& document, SettingsStore& settings, RegionNameDialogRunner& nameDialog,
                           RegionListDialogRunner& listDialog, common::Prompts& prompts);

}  // namespace tessel
