#pragma once
// The resources of the editor by number: dialogs, menus, cursors, the icon,
// the string table's own entries, and the controls of each dialog. Dialogs
// reuse control numbers (the export dialog, the wizard's corner page and the
// map information dialog share their lists), so every dialog's control has an
// enumerator of its own, named after the dialog, with the shared number.

#include <array>
#include <span>

namespace tessel::res {

enum class ResourceId : int {
  // Dialogs.
  kDialogAbout = 100,
  kDialogExportProgress = 130,
  kDialogExport = 131,
  kDialogRegionList = 134,
  kDialogRegionName = 135,
  kDialogWizardIntro = 147,    // the new-map wizard's first page
  kDialogWizardImage = 148,    // its second page: the image file
  kDialogWizardCorners = 149,  // its third page: corners and layer
  kDialogMapInfo = 152,
  kDialogPointInfo = 159,

  // The document template's resources share one number: the main menu, its
  // accelerators, the toolbar, the application icon and the template string.
  kMenuMain = 128,
  kAcceleratorsMain = 128,
  kToolBarMain = 128,
  kIconApplication = 128,
  kStringDocumentTemplate = 128,

  kMenuViewPopup = 158,

  // Cursors of the view, all 32 x 32.
  kCursorGrabbing = 156,   // closed hand, while a drag-scroll runs
  kCursorSelect = 157,     // thin inverting cross-hair of the select mode
  kCursorHand = 160,       // open hand of the scroll mode
  kCursorTrackPoint = 161, // arrow with a question mark, over a track log marker

  // Entries of the string table that belong to no command.
  kStringAppTitle = 57344,
  kStringIdlePrompt = 57345,
  kStringOpenFilter = 61204,
  kStringImageFilter = 61205,
};

enum class ControlId : int {
  // Buttons that close a dialog, in every dialog that has them.
  kOk = 1,
  kCancel = 2,

  // The export's progress window (dialog 130).
  kProgressBar = 1000,
  kProgressAbort = 1001,

  // The export dialog (dialog 131).
  kExportOutputPath = 1002,
  kExportFolder = 1003,
  kExportColourList = 1004,
  kExportDatabaseCheck = 1005,
  kExportLayerList = 1006,
  kExportSize = 1007,
  // Added to the dialog: how the colours are matched and dithered, and the
  // preview of the tiles (a button that opens it, the choice of the map
  // instead of the tiles, the picture, the note of what it shows).
  kExportMatchList = 1040,
  kExportDitherList = 1041,
  kExportPreview = 1042,
  kExportPreviewOriginal = 1043,
  kExportPreviewView = 1044,
  kExportPreviewNote = 1045,

  // The saved-region list (dialog 134).
  kRegionListView = 1008,
  kRegionListDelete = 1010,
  kRegionListScrollToCenter = 1011,

  // The region name (dialog 135).
  kRegionNameEdit = 1009,

  // The new-map wizard's image page (dialog 148).
  kWizardImagePath = 1012,
  kWizardBrowse = 1013,

  // The new-map wizard's corner page (dialog 149).
  kWizardColourList = 1004,  // hidden and disabled
  kWizardLayerList = 1006,
  kWizardTopLeftLatitudeDegrees = 1014,
  kWizardTopLeftLatitudeMinutes = 1015,
  kWizardTopLeftLatitudeSeconds = 1016,
  kWizardTopLeftLongitudeDegrees = 1017,
  kWizardTopLeftLongitudeMinutes = 1018,
  kWizardTopLeftLongitudeSeconds = 1019,
  kWizardBottomRightLatitudeDegrees = 1026,
  kWizardBottomRightLatitudeMinutes = 1027,
  kWizardBottomRightLatitudeSeconds = 1028,
  kWizardBottomRightLongitudeDegrees = 1029,
  kWizardBottomRightLongitudeMinutes = 1030,
  kWizardBottomRightLongitudeSeconds = 1031,

  // The map information dialog (dialog 152): the wizard's corner page without
  // its top label.
  kMapInfoColourList = 1004,  // hidden and disabled
  kMapInfoLayerList = 1006,
  kMapInfoTopLeftLatitudeDegrees = 1014,
  kMapInfoTopLeftLatitudeMinutes = 1015,
  kMapInfoTopLeftLatitudeSeconds = 1016,
  kMapInfoTopLeftLongitudeDegrees = 1017,
  kMapInfoTopLeftLongitudeMinutes = 1018,
  kMapInfoTopLeftLongitudeSeconds = 1019,
  kMapInfoBottomRightLatitudeDegrees = 1026,
  kMapInfoBottomRightLatitudeMinutes = 1027,
  kMapInfoBottomRightLatitudeSeconds = 1028,
  kMapInfoBottomRightLongitudeDegrees = 1029,
  kMapInfoBottomRightLongitudeMinutes = 1030,
  kMapInfoBottomRightLongitudeSeconds = 1031,

  // The point information (dialog 159).
  kPointKind = 1025,
  kPointName = 1026,
  kPointLatitudeDegrees = 1027,
  kPointLongitudeDegrees = 1028,
  kPointAltitude = 1029,
  kPointSpeed = 1030,
  kPointRecordTime = 1031,
  kPointLongitudeMinutes = 1032,
  kPointLatitudeMinutes = 1033,
  kPointLatitudeSeconds = 1034,
  kPointLongitudeSeconds = 1035,
  kPointAltitudeUnit = 1036,
  kPointSpeedUnit = 1037,

  // Child windows of the main frame.
  kFrameToolBar = 59392,
  kFrameStatusBar = 59393,
  kFrameReBar = 59396,
};

// The numbered controls of one dialog, including its closing buttons.
struct DialogControls {
  ResourceId dialog;
  std::span<const ControlId> controls;
};

namespace controls {

inline constexpr std::array kAbout = {ControlId::kOk};

inline constexpr std::array kExportProgress = {ControlId::kProgressBar, ControlId::kProgressAbort};

inline constexpr std::array kExport = {
    ControlId::kExportOutputPath, ControlId::kExportFolder,    ControlId::kExportColourList,
    ControlId::kExportDatabaseCheck, ControlId::kExportLayerList, ControlId::kExportSize,
    ControlId::kOk,               ControlId::kCancel,
};

inline constexpr std::array kRegionList = {
    ControlId::kRegionListView, ControlId::kRegionListDelete, ControlId::kRegionListScrollToCenter,
    ControlId::kOk,             ControlId::kCancel,
};

inline constexpr std::array kRegionName = {ControlId::kRegionNameEdit, ControlId::kOk, ControlId::kCancel};

inline constexpr std::array kWizardImage = {ControlId::kWizardImagePath, ControlId::kWizardBrowse};

inline constexpr std::array kWizardCorners = {
    ControlId::kWizardTopLeftLatitudeDegrees,      ControlId::kWizardTopLeftLatitudeMinutes,
    ControlId::kWizardTopLeftLatitudeSeconds,      ControlId::kWizardBottomRightLatitudeDegrees,
    ControlId::kWizardBottomRightLatitudeMinutes,  ControlId::kWizardBottomRightLatitudeSeconds,
    ControlId::kWizardTopLeftLongitudeDegrees,     ControlId::kWizardTopLeftLongitudeMinutes,
    ControlId::kWizardTopLeftLongitudeSeconds,     ControlId::kWizardBottomRightLongitudeDegrees,
    ControlId::kWizardBottomRightLongitudeMinutes, ControlId::kWizardBottomRightLongitudeSeconds,
    ControlId::kWizardLayerList,                   ControlId::kWizardColourList,
};

inline constexpr std::array kMapInfo = {
    ControlId::kMapInfoTopLeftLatitudeDegrees,      ControlId::kMapInfoTopLeftLatitudeMinutes,
    ControlId::kMapInfoTopLeftLatitudeSeconds,      ControlId::kMapInfoBottomRightLatitudeDegrees,
    ControlId::kMapInfoBottomRightLatitudeMinutes,  ControlId::kMapInfoBottomRightLatitudeSeconds,
    ControlId::kMapInfoTopLeftLongitudeDegrees,     ControlId::kMapInfoTopLeftLongitudeMinutes,
    ControlId::kMapInfoTopLeftLongitudeSeconds,     ControlId::kMapInfoBottomRightLongitudeDegrees,
    ControlId::kMapInfoBottomRightLongitudeMinutes, ControlId::kMapInfoBottomRightLongitudeSeconds,
    ControlId::kMapInfoLayerList,                   ControlId::kMapInfoColourList,
    ControlId::kOk,                                 ControlId::kCancel,
};

inline constexpr std::array kPointInfo = {
    ControlId::kPointKind,              ControlId::kPointRecordTime,      ControlId::kPointName,
    ControlId::kPointAltitude,          ControlId::kPointSpeed,           ControlId::kPointLatitudeDegrees,
    ControlId::kPointLatitudeMinutes,   ControlId::kPointLatitudeSeconds, ControlId::kPointLongitudeDegrees,
    ControlId::kPointLongitudeMinutes,  ControlId::kPointLongitudeSeconds, ControlId::kPointSpeedUnit,
    ControlId::kPointAltitudeUnit,      ControlId::kCancel,
};

}  // namespace controls

// Every dialog that has numbered controls; the wizard's first page has none.
inline constexpr std::array<DialogControls, 9> kDialogControls = {{
    {ResourceId::kDialogAbout, controls::kAbout},
    {ResourceId::kDialogExportProgress, controls::kExportProgress},
    {ResourceId::kDialogExport, controls::kExport},
    {ResourceId::kDialogRegionList, controls::kRegionList},
    {ResourceId::kDialogRegionName, controls::kRegionName},
    {ResourceId::kDialogWizardImage, controls::kWizardImage},
    {ResourceId::kDialogWizardCorners, controls::kWizardCorners},
    {ResourceId::kDialogMapInfo, controls::kMapInfo},
    {ResourceId::kDialogPointInfo, controls::kPointInfo},
}};

}  // namespace tessel::res
