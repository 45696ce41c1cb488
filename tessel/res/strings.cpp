/*
 * Turns command and table ids into the texts that describe them, and lists the named texts for
 * checks. Strings of several parts are packed into one literal with line feeds between the fields,
 * and StringField takes them apart: a command's prompt is field 0, its tooltip field 1, and the
 * document template is split the same way. StatusPrompt adds a second source for commands whose
 * field 0 is empty. A missing string, a missing field and an empty field all come back as an empty
 * view, so callers cannot tell them apart.
 */
#include "tessel/res/strings.h"

namespace tessel::res {

// The switch has no default, so a compiler that warns about unhandled enumerators can report a new
// command without a case here. Text after a second line feed in a literal would reach neither the
// prompt nor the tooltip.
std::string_view CommandString(CommandId id) {
  // The toolbar's open, save and about buttons have a tooltip but no prompt
  // of their own.
  switch (id) {
    case CommandId::kSaveOrvanta2Map:
      return "Orvanta2地図ﾃﾞｰﾀを保存します\nOrvanta2地図ﾃﾞｰﾀ保存";
    // Without a line feed the whole literal is the prompt, trailing space included, since
    // StringField does not trim; the tooltip is then empty.
    case CommandId::kSelectAll:
      return "全ての範囲を切り出し領域として選択します ";
    case CommandId::kNewMapFromImage:
      return "生ﾋﾞｯﾄﾏｯﾌﾟﾃﾞｰﾀから地図ﾃﾞｰﾀを新規作成します";
    case CommandId::kEditMapInfo:
      return "地図情報の編集を行います";
    case CommandId::kShowTrackLog:
      return "orvanta2のﾄﾗｯｸﾛｸﾞﾃﾞｰﾀを地図上に表示します\nﾄﾗｯｸﾛｸﾞﾃﾞｰﾀの表示";
    case CommandId::kModeScroll:
      return "ﾏｳｽ操作で地図をｽｸﾛｰﾙします\n地図のｽｸﾛｰﾙ";
    case CommandId::kModeSelect:
      return "切り出し範囲を選択します\n切り出し範囲選択";
    case CommandId::kPointInfo:
      return "地点の情報を表示します\n地点情報を表示";
    case CommandId::kExportPoints:
      return "ﾎﾟｲﾝﾄﾏｰｶｰをpdbﾌｧｲﾙとして書き出します\nﾎﾟｲﾝﾄﾏｰｶｰの書き出し";
    case CommandId::kExportSelection:
      return "選択領域の地図を地図ﾃﾞｰﾀとして書き出します\n選択領域の地図ﾃﾞｰﾀ書き出し";
    case CommandId::kExportTrackLog:
      return "表示中のﾄﾗｯｸﾛｸﾞをGPX、KML、GeoJSONのﾌｧｲﾙとして書き出します\nﾄﾗｯｸﾛｸﾞの書き出し";
    case CommandId::kNewMapFromTiles:
      return "タイルサーバーの地図から地図ﾃﾞｰﾀを作成します\nタイルサーバーから地図を作成";
    case CommandId::kNewMapFromControlPoints:
      return "位置情報のない画像を基準点で位置合わせして地図ﾃﾞｰﾀを作成します\n基準点で画像を位置合わせ";
    // The leading line feed makes field 0 empty and keeps the text in field 1. Without it the
    // tooltip would be read as the prompt, and StatusPrompt would no longer reach its own wording
    // for this command.
    case CommandId::kFileOpen:
      return "\n地図ﾃﾞｰﾀを開く";
    case CommandId::kFileSave:
      return "\n保存";
    case CommandId::kEditCopy:
      return "表示範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存\nｺﾋﾟｰ";
    case CommandId::kAppAbout:
      return "\nﾊﾞｰｼﾞｮﾝ情報";
    // These commands have neither prompt nor tooltip. StatusPrompt still supplies a prompt for
    // save as, the recent files and exit; the others stay empty there too.
    case CommandId::kClearSelection:
    case CommandId::kSaveRegion:
    case CommandId::kRecallRegions:
    case CommandId::kCreatePoint:
    case CommandId::kFileNew:
    case CommandId::kFileSaveAs:
    case CommandId::kRecentFile1:
    case CommandId::kRecentFile2:
    case CommandId::kRecentFile3:
    case CommandId::kRecentFile4:
    case CommandId::kEditCut:
    case CommandId::kEditPaste:
    case CommandId::kEditUndo:
    case CommandId::kAppExit:
    case CommandId::kNextPane:
    case CommandId::kPreviousPane:
      break;
  }
  return {};
}

// The string views a literal, so the field cut from it stays valid after the call.
std::string_view CommandPrompt(CommandId id) { return StringField(CommandString(id), 0); }

std::string_view CommandTooltip(CommandId id) { return StringField(CommandString(id), 1); }

// For kFileSave the string is a line feed followed by the tooltip, so CommandPrompt is empty and
// the switch supplies the text; for kEditCopy field 0 has text and is returned at once.
std::string_view StatusPrompt(CommandId id) {
  // The command's own prompt goes first, so a case below takes effect only while field 0 of its
  // CommandString is empty.
  if (const std::string_view prompt = CommandPrompt(id); !prompt.empty()) return prompt;
  switch (id) {
    case CommandId::kFileOpen:
      return "既存の地図ﾃﾞｰﾀを開きます";
    case CommandId::kFileSave:
      return "地図ﾃﾞｰﾀを上書き保存します";
    case CommandId::kFileSaveAs:
      return "地図ﾃﾞｰﾀに名前を付けて保存します";
    case CommandId::kRecentFile1:
    case CommandId::kRecentFile2:
    case CommandId::kRecentFile3:
    case CommandId::kRecentFile4:
      return "このﾌｧｲﾙを開きます";
    case CommandId::kAppExit:
      return "ｱﾌﾟﾘｹｰｼｮﾝを終了します";
    case CommandId::kAppAbout:
      return "ﾌﾟﾛｸﾞﾗﾑのﾊﾞｰｼﾞｮﾝ情報を表示します";
    // Commands such as kEditUndo and kNextPane end here with an empty view. Because of the
    // default, a new command without a prompt does so with no hint from the compiler.
    default:
      return {};
  }
}

// Strings come back whole: the document template still holds its line feeds, for which
// DocumentTemplateText picks single fields, and the filters still hold their '|' separators.
std::string_view TableString(StringId id) {
  switch (id) {
    case StringId::kDocumentTemplate:
      return text::kDocumentTemplate;
    case StringId::kAppTitle:
      return text::kAppTitle;
    case StringId::kIdlePrompt:
      return text::kIdlePrompt;
    case StringId::kOpenFilter:
      return text::kOpenFilter;
    case StringId::kImageFilter:
      return text::kImageFilter;
  }
  // Reached when the id was cast from a number that is none of the enumerators.
  return {};
}

// Skips one line feed for each field before the wanted one, then cuts up to the next line feed or
// the end. The result views the caller's characters and must not outlive them. Splitting at bytes
// is sound for UTF-8, where a line feed byte never occurs inside a longer character.
std::string_view StringField(std::string_view string, int index) {
  // A negative index would run the loop zero times and wrongly return field 0.
  if (index < 0) return {};
  std::size_t start = 0;
  for (int field = 0; field < index; ++field) {
    const std::size_t end = string.find('\n', start);
    // The string ran out of line feeds before the wanted field, so that field does not exist.
    if (end == std::string_view::npos) return {};
    // After a line feed at the very end, start equals the string's size; find then reports nothing
    // and substr gives an empty view instead of throwing.
    start = end + 1;
  }
  const std::size_t end = string.find('\n', start);
  // The second argument of substr is a length, not an end position. In the document template,
  // field 1 starts at 7 with a line feed at 7, so its length is 0; field 2 starts at 8 and ends at
  // 14, giving the 6 bytes of its two characters.
  return string.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The enumerator's value is the field number, so the enum and the literal must keep the same
// order. kFilterExtension is 4 and gives ".mbp"; kDocumentName is 1 and gives the empty field
// between the first two line feeds.
std::string_view DocumentTemplateText(DocumentTemplateField field) {
  return StringField(text::kDocumentTemplate, static_cast<int>(field));
}

namespace {

// The name is stringised from the same token that selects the constant, so the two cannot drift
// apart, and a misspelt name does not compile.
#define TESSEL_NAMED_TEXT(name) NamedText{#name, text::name}
// Adjacent literals join, so kColourItems with 0 is named "kColourItems[0]". The index is
// stringised as written and should be a plain number; one past the array's end is rejected, since
// the table is a constant expression.
#define TESSEL_NAMED_ITEM(name, index) NamedText{#name "[" #index "]", text::name[index]}

// Kept by hand: a text added to namespace text is missing from the checks until it has a row here,
// and an array needs one row for each element. The literals inside CommandString and StatusPrompt
// are not named constants and are not covered.
constexpr NamedText kAllTexts[] = {
    TESSEL_NAMED_TEXT(kAppTitle),
    TESSEL_NAMED_TEXT(kIdlePrompt),
    TESSEL_NAMED_TEXT(kDocumentTemplate),
    TESSEL_NAMED_TEXT(kWindowTitleFormat),
    TESSEL_NAMED_TEXT(kOleInitFailed),
    TESSEL_NAMED_TEXT(kAboutCaption),
    TESSEL_NAMED_TEXT(kAboutProduct),
    TESSEL_NAMED_TEXT(kAboutVersion),
    TESSEL_NAMED_TEXT(kOk),
    TESSEL_NAMED_TEXT(kCancel),
    TESSEL_NAMED_TEXT(kDialogFont),
    TESSEL_NAMED_TEXT(kColourLabel),
    TESSEL_NAMED_ITEM(kColourItems, 0),
    TESSEL_NAMED_ITEM(kColourItems, 1),
    TESSEL_NAMED_ITEM(kColourItems, 2),
    TESSEL_NAMED_TEXT(kLayerLabel),
    TESSEL_NAMED_ITEM(kLayerItems, 0),
    TESSEL_NAMED_ITEM(kLayerItems, 1),
    TESSEL_NAMED_ITEM(kLayerItems, 2),
    TESSEL_NAMED_ITEM(kLayerItems, 3),
    TESSEL_NAMED_TEXT(kLatitude),
    TESSEL_NAMED_TEXT(kLongitude),
    TESSEL_NAMED_TEXT(kDegreeMark),
    TESSEL_NAMED_TEXT(kIndicatorKana),
    TESSEL_NAMED_TEXT(kIndicatorCaps),
    TESSEL_NAMED_TEXT(kIndicatorNum),
    TESSEL_NAMED_TEXT(kIndicatorScroll),
    TESSEL_NAMED_TEXT(kMenuFile),
    TESSEL_NAMED_TEXT(kMenuNewMap),
    TESSEL_NAMED_TEXT(kMenuOpen),
    TESSEL_NAMED_TEXT(kMenuSave),
    TESSEL_NAMED_TEXT(kMenuSaveAs),
    TESSEL_NAMED_TEXT(kMenuExport),
    TESSEL_NAMED_TEXT(kMenuExportSelection),
    TESSEL_NAMED_TEXT(kMenuExportPoints),
    TESSEL_NAMED_TEXT(kMenuRecentFiles),
    TESSEL_NAMED_TEXT(kMenuExit),
    TESSEL_NAMED_TEXT(kMenuEdit),
    TESSEL_NAMED_TEXT(kMenuEditMapInfo),
    TESSEL_NAMED_TEXT(kMenuCopy),
    TESSEL_NAMED_TEXT(kMenuRegion),
    TESSEL_NAMED_TEXT(kMenuSelectAll),
    TESSEL_NAMED_TEXT(kMenuClearSelection),
    TESSEL_NAMED_TEXT(kMenuRecallRegions),
    TESSEL_NAMED_TEXT(kMenuSaveRegion),
    TESSEL_NAMED_TEXT(kMenuTools),
    TESSEL_NAMED_TEXT(kMenuShowTrackLog),
    TESSEL_NAMED_TEXT(kMenuExportTrackLog),
    TESSEL_NAMED_TEXT(kMenuNewMapFromTiles),
    TESSEL_NAMED_TEXT(kMenuNewMapFromControlPoints),
    TESSEL_NAMED_TEXT(kMenuHelp),
    TESSEL_NAMED_TEXT(kMenuAbout),
    TESSEL_NAMED_TEXT(kMenuPointInfo),
    TESSEL_NAMED_TEXT(kMenuCreatePoint),
    TESSEL_NAMED_TEXT(kOpenFilter),
    TESSEL_NAMED_TEXT(kImageFilter),
    TESSEL_NAMED_TEXT(kTrackLogFilter),
    TESSEL_NAMED_TEXT(kTrackExportFilter),
    TESSEL_NAMED_TEXT(kJoinQuestion),
    TESSEL_NAMED_TEXT(kWizardBack),
    TESSEL_NAMED_TEXT(kWizardNext),
    TESSEL_NAMED_TEXT(kWizardFinish),
    TESSEL_NAMED_TEXT(kIntegerExpected),
    TESSEL_NAMED_TEXT(kNumberExpected),
    TESSEL_NAMED_TEXT(kIntegerRange),
    TESSEL_NAMED_TEXT(kNumberRange),
    TESSEL_NAMED_TEXT(kOpenFailed),
    TESSEL_NAMED_TEXT(kOpenMissing),
    TESSEL_NAMED_TEXT(kOpenNotRegular),
    TESSEL_NAMED_TEXT(kOpenUnsupported),
    TESSEL_NAMED_TEXT(kOpenUnreadable),
    TESSEL_NAMED_TEXT(kOpenNotContainer),
    TESSEL_NAMED_TEXT(kOpenNotGarmap),
    TESSEL_NAMED_TEXT(kOpenNotTab),
    TESSEL_NAMED_TEXT(kSaveChangesQuestion),
    TESSEL_NAMED_TEXT(kSaveFailed),
    TESSEL_NAMED_TEXT(kSaveOverSource),
    TESSEL_NAMED_TEXT(kGdiError),
    TESSEL_NAMED_TEXT(kScaleMismatch),
    TESSEL_NAMED_TEXT(kSelectRegionFirst),
    TESSEL_NAMED_TEXT(kExportWriteError),
    TESSEL_NAMED_TEXT(kOverwriteQuestion),
    TESSEL_NAMED_TEXT(kExportCancelled),
    TESSEL_NAMED_TEXT(kExportTileError),
    TESSEL_NAMED_TEXT(kRegionTooLarge),
    TESSEL_NAMED_TEXT(kRegionEmpty),
    TESSEL_NAMED_TEXT(kExportCaption),
    TESSEL_NAMED_TEXT(kExportDatabaseCheck),
    TESSEL_NAMED_TEXT(kExportOutputLabel),
    TESSEL_NAMED_TEXT(kExportFolder),
    TESSEL_NAMED_TEXT(kExportSizeLabel),
    TESSEL_NAMED_TEXT(kExportSizeFormat),
    TESSEL_NAMED_TEXT(kExportSave),
    TESSEL_NAMED_TEXT(kExportMatchLabel),
    TESSEL_NAMED_ITEM(kExportMatchItems, 0),
    TESSEL_NAMED_ITEM(kExportMatchItems, 1),
    TESSEL_NAMED_TEXT(kExportDitherLabel),
    TESSEL_NAMED_ITEM(kExportDitherItems, 0),
    TESSEL_NAMED_ITEM(kExportDitherItems, 1),
    TESSEL_NAMED_ITEM(kExportDitherItems, 2),
    TESSEL_NAMED_TEXT(kExportPreview),
    TESSEL_NAMED_TEXT(kExportPreviewOriginal),
    TESSEL_NAMED_TEXT(kExportPreviewNote),
    TESSEL_NAMED_TEXT(kExportPreviewNoteOriginal),
    TESSEL_NAMED_TEXT(kExportProgress),
    TESSEL_NAMED_TEXT(kExportAbort),
    TESSEL_NAMED_TEXT(kTrackLogReadError),
    TESSEL_NAMED_TEXT(kNotTrackLog),
    TESSEL_NAMED_TEXT(kNoTrackLogData),
    TESSEL_NAMED_TEXT(kTrackFileTooLarge),
    TESSEL_NAMED_TEXT(kTrackFileMalformed),
    TESSEL_NAMED_TEXT(kTrackFileNotGpxKml),
    TESSEL_NAMED_TEXT(kTrackFileBadPosition),
    TESSEL_NAMED_TEXT(kTrackFileTooManyPoints),
    TESSEL_NAMED_TEXT(kTrackExportLeftOut),
    TESSEL_NAMED_TEXT(kPointInfoCaption),
    TESSEL_NAMED_TEXT(kPointInfoClose),
    TESSEL_NAMED_TEXT(kPointKindLabel),
    TESSEL_NAMED_TEXT(kPointNameLabel),
    TESSEL_NAMED_TEXT(kPointAltitudeLabel),
    TESSEL_NAMED_TEXT(kPointSpeedLabel),
    TESSEL_NAMED_TEXT(kPointRecordTimeLabel),
    TESSEL_NAMED_TEXT(kPointMinuteMark),
    TESSEL_NAMED_TEXT(kPointSecondMark),
    TESSEL_NAMED_TEXT(kPointKindTrackLog),
    TESSEL_NAMED_TEXT(kPointKindCoordinates),
    TESSEL_NAMED_TEXT(kNotAvailable),
    TESSEL_NAMED_TEXT(kAltitudeUnit),
    TESSEL_NAMED_TEXT(kSpeedUnit),
    TESSEL_NAMED_TEXT(kLatitudeTextFormat),
    TESSEL_NAMED_TEXT(kLongitudeTextFormat),
    TESSEL_NAMED_TEXT(kTimeOfDayFormat),
    TESSEL_NAMED_TEXT(kAltitudeSpeedFormat),
    TESSEL_NAMED_TEXT(kWizardCaption),
    TESSEL_NAMED_TEXT(kWizardPageCaption),
    TESSEL_NAMED_TEXT(kWizardIntroFirstLine),
    TESSEL_NAMED_TEXT(kWizardIntroSecondLine),
    TESSEL_NAMED_TEXT(kWizardImageLabel),
    TESSEL_NAMED_TEXT(kWizardBrowse),
    TESSEL_NAMED_TEXT(kWizardCornersLabel),
    TESSEL_NAMED_TEXT(kTopLeftGroup),
    TESSEL_NAMED_TEXT(kBottomRightGroup),
    TESSEL_NAMED_TEXT(kMinuteMark),
    TESSEL_NAMED_TEXT(kSecondMark),
    TESSEL_NAMED_TEXT(kTopLeftLatitudeInvalid),
    TESSEL_NAMED_TEXT(kTopLeftLongitudeInvalid),
    TESSEL_NAMED_TEXT(kBottomRightLatitudeInvalid),
    TESSEL_NAMED_TEXT(kBottomRightLongitudeInvalid),
    TESSEL_NAMED_TEXT(kLatitudeOrderInvalid),
    TESSEL_NAMED_TEXT(kLongitudeOrderInvalid),
    TESSEL_NAMED_TEXT(kWizardGeorefFound),
    TESSEL_NAMED_TEXT(kWizardGeorefWarped),
    TESSEL_NAMED_TEXT(kWizardGeorefRotated),
    TESSEL_NAMED_TEXT(kWizardGeorefNoSystem),
    TESSEL_NAMED_TEXT(kWizardGeorefUnknownSystem),
    TESSEL_NAMED_TEXT(kWizardGeorefNotWarped),
    TESSEL_NAMED_TEXT(kWizardControlPoints),
    TESSEL_NAMED_TEXT(kMapInfoCaption),
    TESSEL_NAMED_TEXT(kMapInfoLayerLabel),
    TESSEL_NAMED_TEXT(kRegionNameCaption),
    TESSEL_NAMED_TEXT(kRegionNameLabel),
    TESSEL_NAMED_TEXT(kRegionNameSave),
    TESSEL_NAMED_TEXT(kRegionListCaption),
    TESSEL_NAMED_TEXT(kRegionListColumn),
    TESSEL_NAMED_TEXT(kRegionListScrollToCenter),
    TESSEL_NAMED_TEXT(kRegionListRecall),
    TESSEL_NAMED_TEXT(kRegionListDelete),
    TESSEL_NAMED_TEXT(kRegionNameEmpty),
    TESSEL_NAMED_TEXT(kRegionNameTaken),
    TESSEL_NAMED_TEXT(kRegionListFull),
    TESSEL_NAMED_TEXT(kRegionDeleteQuestion),
};

#undef TESSEL_NAMED_ITEM
#undef TESSEL_NAMED_TEXT

}  // namespace

std::span<const NamedText> AllTexts() { return kAllTexts; }

}  // namespace tessel::res
