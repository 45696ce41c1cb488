/*
 * Turns the first view's pixel selection into a named region in the settings and back again, with
 * the open map converting both ways. Saving needs a name and then an entry, and stores nothing
 * when either is declined; recalling sets the selection from the list's result. The installed
 * actions capture references, so settings, dialogs and prompts must outlive their use by the
 * document.
 */
#include "tessel/document/region_commands.h"

namespace tessel {

void SaveSelectionAsRegion(CTesselDoc& document, SettingsStore& settings, RegionNameDialogRunner& dialog,
                           common::Prompts& prompts) {
  if (document.Map() == nullptr || document.View() == nullptr || document.View()->Selection().IsEmpty()) return;
  const std::optional<std::string> name = dialog.Run();
  if (!name) return;
  const std::optional<int> entry = ChooseRegionEntry(RegionsOf(settings), *name, prompts);
  if (!entry) return;
  // Read after the dialogs: the selection is the one the user sees now.
  settings.ReplaceRegion(*entry, RegionFromPixels(*document.Map(), document.View()->Selection(), *name));
}

void RecallRegion(CTesselDoc& document, SettingsStore& settings, RegionListDialogRunner& dialog,
                  common::Prompts& prompts) {
  if (document.Map() == nullptr) return;
  RegionListForm form(settings, prompts);
  if (!dialog.Run(form) || !form.Result()) return;
  // The regions were written back all the same; without a view there is
  // no selection to set.
  if (document.View() == nullptr) return;
  // The pixels depend on the map that is open, so they are worked out at recall and not kept with
  // the region.
  const imaging::Rect pixels = PixelsOfRegion(*document.Map(), *form.Result());
  document.View()->SetSelection(pixels);
  if (settings.scrollToCenter != 0) document.View()->CenterOnPixel(pixels.Centre());
}

void InstallRegionCommands(CTesselDoc& document, SettingsStore& settings, RegionNameDialogRunner& nameDialog,
                           RegionListDialogRunner& listDialog, common::Prompts& prompts) {
  document.SetCommandAction(res::CommandId::kSaveRegion, [&document, &settings, &nameDialog, &prompts] {
    SaveSelectionAsRegion(document, settings, nameDialog, prompts);
  });
  document.SetCommandAction(res::CommandId::kRecallRegions, [&document, &settings, &listDialog, &prompts] {
    RecallRegion(document, settings, listDialog, prompts);
  });
}

}  // namespace tessel
