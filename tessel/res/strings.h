#pragma once
// The editor's texts as the user sees them, each used by name, and the string
// table through which the menus, the toolbar and the status bar describe the
// commands. Texts are UTF-8; the half-width katakana and the full-width
// punctuation are the program's own and are kept as they are.

#include <array>
#include <span>
#include <string_view>

#include "tessel/res/command_ids.h"

namespace tessel::res {

// Entries of the string table that belong to no command.
enum class StringId : int {
  kDocumentTemplate = 128,
  kAppTitle = 57344,
  kIdlePrompt = 57345,
  kOpenFilter = 61204,
  kImageFilter = 61205,
};

// A command's string: its status prompt and, after a line feed, its tooltip.
// Empty for a command that has none.
std::string_view CommandString(CommandId id);
// The status prompt: the string up to its first line feed.
std::string_view CommandPrompt(CommandId id);
// The tooltip: the string after its first line feed, empty when there is none.
std::string_view CommandTooltip(CommandId id);
// What the status bar says while the pointer is over the command's item or
// button: its prompt, or for the framework's file and application commands
// whose strings have none (open, save, save as, the recent files, exit,
// about) a prompt of their own, so that no button leaves the bar empty.
std::string_view StatusPrompt(CommandId id);

std::string_view TableString(StringId id);

// Field `index` (from 0) of a string whose fields are separated by line feeds;
// empty when the string has fewer fields.
std::string_view StringField(std::string_view string, int index);

// The fields of the document template string, in their order there.
enum class DocumentTemplateField : int {
  kWindowTitle,
  kDocumentName,
  kNewDocumentName,
  kFilterName,
  kFilterExtension,
  kRegistryTypeId,
  kRegistryTypeName,
};
std::string_view DocumentTemplateText(DocumentTemplateField field);

// Every named text below with its name, for checks over all of them.
struct NamedText {
  std::string_view name;
  std::string_view text;
};
std::span<const NamedText> AllTexts();

namespace text {

// The application, its window title and its about box.
inline constexpr std::string_view kAppTitle = "Tessel";
inline constexpr std::string_view kIdlePrompt = "ﾚﾃﾞｨ";
inline constexpr std::string_view kDocumentTemplate =
    "Tessel\n\n無題\nOrvanta2地図ﾃﾞｰﾀ(*.mbp)\n.mbp\nTessel.Document\nTessel Document";
inline constexpr std::string_view kWindowTitleFormat = "%1!s! - Tessel";
inline constexpr std::string_view kOleInitFailed = "OLDライブラリの初期化に失敗しました";
inline constexpr std::string_view kAboutCaption = "Tesselのﾊﾞｰｼﾞｮﾝ情報";
inline constexpr std::string_view kAboutProduct = "Tessel 地図データ編集ユーティリティ";
inline constexpr std::string_view kAboutVersion = "Version 0.52";

// Buttons, labels and lists that several dialogs share.
inline constexpr std::string_view kOk = "OK";
inline constexpr std::string_view kCancel = "ｷｬﾝｾﾙ";
inline constexpr std::string_view kDialogFont = "ＭＳ Ｐゴシック";
inline constexpr std::string_view kColourLabel = "地図ﾃﾞｰﾀの色数(&C)";
// In the order of the colour modes: monochrome, colour, grayscale.
inline constexpr std::array<std::string_view, 3> kColourItems = {
    "1bitﾓﾉｸﾛﾋﾞｯﾄﾏｯﾌﾟ",
    "8bitｶﾗｰﾋﾞｯﾄﾏｯﾌﾟ",
    "8bitｸﾞﾚｰｽｹｰﾙﾋﾞｯﾄﾏｯﾌﾟ",
};
inline constexpr std::string_view kLayerLabel = "ﾚｲﾔの選択(&L)";
// Layer 1 to 4 at index 0 to 3.
inline constexpr std::array<std::string_view, 4> kLayerItems = {"ﾚｲﾔ1", "ﾚｲﾔ2", "ﾚｲﾔ3", "ﾚｲﾔ4"};
inline constexpr std::string_view kLatitude = "緯度";
inline constexpr std::string_view kLongitude = "経度";
inline constexpr std::string_view kDegreeMark = "°";

// The indicators of the main window's status bar, after the message pane.
inline constexpr std::string_view kIndicatorKana = "ｶﾅ";
inline constexpr std::string_view kIndicatorCaps = "CAP";
inline constexpr std::string_view kIndicatorNum = "NUM";
inline constexpr std::string_view kIndicatorScroll = "SCRL";

// The menu bar and the view's popup menu: mnemonics after '&', the shortcut
// that an item shows after a tab.
inline constexpr std::string_view kMenuFile = "ﾌｧｲﾙ(&F)";
inline constexpr std::string_view kMenuNewMap = "地図ﾃﾞｰﾀの新規作成(&N)...\tCtrl+N";
inline constexpr std::string_view kMenuNewMapFromTiles = "タイルサーバーから地図を作成...";
inline constexpr std::string_view kMenuNewMapFromControlPoints = "基準点で画像を位置合わせ...";
inline constexpr std::string_view kMenuOpen = "地図データを開く(&O)...\tCtrl+O";
inline constexpr std::string_view kMenuSave = "上書き保存(&S)\tCtrl+S";
inline constexpr std::string_view kMenuSaveAs = "名前を付けて保存(&A)...";
inline constexpr std::string_view kMenuExport = "ﾃﾞｰﾀの書き出し";
inline constexpr std::string_view kMenuExportSelection = "選択範囲の切り出し(&S)...";
inline constexpr std::string_view kMenuExportPoints = "ﾎﾟｲﾝﾄの書き出し(&T)...";
inline constexpr std::string_view kMenuRecentFiles = "最近使ったﾌｧｲﾙ";
inline constexpr std::string_view kMenuExit = "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)";
inline constexpr std::string_view kMenuEdit = "編集(&E)";
inline constexpr std::string_view kMenuEditMapInfo = "地図情報の編集(&R)...";
inline constexpr std::string_view kMenuCopy = "クリップボードにコピー(&C)\tCtrl+C";
inline constexpr std::string_view kMenuRegion = "領域選択(&R)";
inline constexpr std::string_view kMenuSelectAll = "全範囲を選択(&A)\tCtrl+A";
inline constexpr std::string_view kMenuClearSelection = "選択を解除(&U)\tCtrl+U";
inline constexpr std::string_view kMenuRecallRegions = "保存した選択領域の呼び出し・削除(&R)...\tCtrl+R";
inline constexpr std::string_view kMenuSaveRegion = "選択領域の保存(&S)...";
inline constexpr std::string_view kMenuTools = "ツール(&T)";
inline constexpr std::string_view kMenuShowTrackLog = "ﾄﾗｯｸﾛｸﾞﾃﾞｰﾀの表示(&T)...";
inline constexpr std::string_view kMenuExportTrackLog = "トラックログの書き出し...";
inline constexpr std::string_view kMenuHelp = "ﾍﾙﾌﾟ(&H)";
inline constexpr std::string_view kMenuAbout = "Tessel のﾊﾞｰｼﾞｮﾝ情報(&A)...";
inline constexpr std::string_view kMenuPointInfo = "地点の情報...";
inline constexpr std::string_view kMenuCreatePoint = "ﾎﾟｲﾝﾄの作成...";

// Filters of the file choosers: name and pattern pairs, each ended by '|'.
inline constexpr std::string_view kOpenFilter =
    "Orvanta2地図ﾃﾞｰﾀ(*.mbp)|*.mbp|GarmapCE地図ﾃﾞｰﾀ(*.dat)|*.dat|ﾌﾟﾛｱﾄﾗｽﾗｽﾀｰ地図ﾃﾞｰﾀ(*.tab)|*.tab|"
    "GIS ラスター(*.tif *.tiff *.mbtiles *.gpkg *.map *.kmz *.kml *.pdf *.vrt *.xml)|"
    "*.tif;*.tiff;*.mbtiles;*.gpkg;*.map;*.kmz;*.kml;*.pdf;*.vrt;*.xml|全てのﾌｧｲﾙ(*.*)|*.*|";
inline constexpr std::string_view kImageFilter =
    "ﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙ(*.bmp)|*.bmp|JPEGﾌｧｲﾙ(*.jpg)|*.jpg|TIFFﾌｧｲﾙ(*.tif)|*.tif|PNGﾌｧｲﾙ(*.png)|*.png|"
    "GIFﾌｧｲﾙ(*.gif)|*.gif|全てのﾌｧｲﾙ(*.*)|*.*|";
// The track log's dialog reads the handheld's databases and the GPX and KML
// tracks of other programs; the first filter shows all three.
inline constexpr std::string_view kTrackLogFilter =
    "ﾄﾗｯｸﾛｸﾞ(*.pdb *.gpx *.kml)|*.pdb;*.gpx;*.kml|ﾄﾗｯｸﾛｸﾞﾃﾞｰﾀ(*.pdb)|*.pdb|GPXﾌｧｲﾙ(*.gpx)|*.gpx|KMLﾌｧｲﾙ(*.kml)|*.kml|";
inline constexpr std::string_view kTrackExportFilter =
    "GPXﾌｧｲﾙ(*.gpx)|*.gpx|KMLﾌｧｲﾙ(*.kml)|*.kml|GeoJSONﾌｧｲﾙ(*.geojson)|*.geojson|";

// The document's questions.
inline constexpr std::string_view kJoinQuestion = "現在開いている地図に新しく作成した地図を結合しますか？";

// The document's own messages, the program's additions: a map that cannot be
// opened is named with the reason the program could find out (the readers
// only say that they failed), and a modified map is not lost unasked.
// %1: the path as the user chose it; %2: one of the reasons below.
inline constexpr std::string_view kOpenFailed = "%1!s! を開けません。\n%2!s!";
inline constexpr std::string_view kOpenMissing = "ファイルが見つかりません。";
inline constexpr std::string_view kOpenNotRegular = "通常のファイルではありません。";
inline constexpr std::string_view kOpenUnsupported =
    "開くことのできる地図ﾃﾞｰﾀは .mbp、.dat（GarmapCE）、.tab（ﾌﾟﾛｱﾄﾗｽﾗｽﾀｰ）のファイルだけです。";
inline constexpr std::string_view kOpenUnreadable = "ファイルを読み込めません。";
inline constexpr std::string_view kOpenNotContainer = "Orvanta2地図ﾃﾞｰﾀとして読み込めません。";
inline constexpr std::string_view kOpenNotGarmap = "GarmapCE地図ﾃﾞｰﾀ（mapinfo.dat）として読み込めません。";
inline constexpr std::string_view kOpenNotTab = "ﾌﾟﾛｱﾄﾗｽﾗｽﾀｰ地図ﾃﾞｰﾀ（.tab）として読み込めません。";

// %1: the document's path, or its name "無題" while it has none.
inline constexpr std::string_view kSaveChangesQuestion = "%1!s! は変更されています。変更を保存しますか？";

// %1: the path; %2: the system's reason.
inline constexpr std::string_view kSaveFailed = "%1!s! に保存できません。\n%2!s!";
// A save never puts a container file where an image, a mapinfo.dat or a TAB
// registration of the open map was: nothing written there is what the user had.
inline constexpr std::string_view kSaveOverSource =
    "%1!s! は開いている地図の元データです。地図ﾃﾞｰﾀで上書きすることはできません。別の名前で保存してください。";

// Drawing the map, and joining an image to it. An image joined to a map of
// another scale is drawn at its own pixel size in the map's frame, so its
// far corners do not lie where the user put them: the program's own warning.
inline constexpr std::string_view kGdiError = "GDIエラー";
inline constexpr std::string_view kScaleMismatch =
    "追加した画像の縮尺が地図と異なります。画像は拡大縮小されずに結合されるため、地図上の位置がずれます";

// The export command, its dialog and its writer. The two refusals of a region
// that no header can describe are the program's own additions.
inline constexpr std::string_view kSelectRegionFirst = "地図として切り出す領域を選択してください";
inline constexpr std::string_view kExportWriteError = "地図データの書き出し中にエラーが発生しました";
inline constexpr std::string_view kOverwriteQuestion = "現在開いている地図データを上書き保存します。よろしいですか？";
inline constexpr std::string_view kExportCancelled = "キャンセルされました";
inline constexpr std::string_view kExportTileError = "地図データ出力エラー";
inline constexpr std::string_view kRegionTooLarge =
    "選択範囲が大きすぎます。書き出せる地図データは幅、高さとも32767ﾋﾟｸｾﾙ（136ﾀｲﾙ）までです。";
inline constexpr std::string_view kRegionEmpty = "書き出す地図の範囲がありません。";
inline constexpr std::string_view kExportCaption = "Orvanta2地図ﾃﾞｰﾀの書き出し";
inline constexpr std::string_view kExportDatabaseCheck = ".pdb形式地図ﾃﾞｰﾀを出力する(&T)";
inline constexpr std::string_view kExportOutputLabel = "出力ﾌｧｲﾙ名";
inline constexpr std::string_view kExportFolder = "ﾌｫﾙﾀﾞ(&F)...";
inline constexpr std::string_view kExportSizeLabel = "出力ﾌｧｲﾙｻｲｽﾞ =";
inline constexpr std::string_view kExportSizeFormat = "%1!d! bytes";
inline constexpr std::string_view kExportSave = "保存(&S)";
inline constexpr std::string_view kExportMatchLabel = "色の合わせ方(&M)";
// In the order of mapdata::ColourMatch.
inline constexpr std::array<std::string_view, 2> kExportMatchItems = {
    "RGBで最も近い色 (標準)",
    "見た目で最も近い色 (CIELAB)",
};
inline constexpr std::string_view kExportDitherLabel = "ﾃﾞｨｻﾞﾘﾝｸﾞ(&D)";
// In the order of mapdata::Dither.
inline constexpr std::array<std::string_view, 3> kExportDitherItems = {
    "なし (標準)",
    "誤差拡散",
    "誤差拡散 (線と文字を保つ)",
};
inline constexpr std::string_view kExportPreview = "プレビュー";
inline constexpr std::string_view kExportPreviewOriginal = "元の地図を表示(&O)";
inline constexpr std::string_view kExportPreviewNote = "書き出すﾀｲﾙを実寸で表示しています";
inline constexpr std::string_view kExportPreviewNoteOriginal = "元の地図を実寸で表示しています";

// The export's progress window.
inline constexpr std::string_view kExportProgress = "地図ﾃﾞｰﾀ保存中･･･";
inline constexpr std::string_view kExportAbort = "中止(&A)";

// Loading a track log.
inline constexpr std::string_view kTrackLogReadError = "ファイル読み込みエラー";
inline constexpr std::string_view kNotTrackLog = "指定されたファイルはトラックログデータではありません";
inline constexpr std::string_view kNoTrackLogData = "トラックログデータはありません";
// The program's additions for the GPX and KML tracks of other programs.
// %1: the largest size in MB.
inline constexpr std::string_view kTrackFileTooLarge = "ファイルが大きすぎます。読み込めるのは %1!d! MB までです";
// %1: the line.
inline constexpr std::string_view kTrackFileMalformed =
    "ファイルの %1!d! 行目を読み込めません。GPX、KMLのファイルとして正しくありません";
inline constexpr std::string_view kTrackFileNotGpxKml = "指定されたファイルはGPX、KMLのファイルではありません";
// %1: the line.
inline constexpr std::string_view kTrackFileBadPosition = "ファイルの %1!d! 行目のポイントの緯度・経度を読み込めません";
// %1: the points of the file; %2: the most a track log holds.
inline constexpr std::string_view kTrackFileTooManyPoints =
    "ポイントが %1!d! 個あります。読み込めるのは %2!d! 個までです";

// Writing the track log for other programs. %1: the points left out.
inline constexpr std::string_view kTrackExportLeftOut =
    "緯度・経度が範囲外のポイント %1!d! 個は書き出していません";

// The range messages of a dialog's number fields, as the old framework's
// data exchange worded them.
inline constexpr std::string_view kIntegerExpected = "整数を入力してください。";
inline constexpr std::string_view kNumberExpected = "数値を入力してください。";
inline constexpr std::string_view kIntegerRange = "%1!s! から %2!s! までの整数を入力してください。";
inline constexpr std::string_view kNumberRange = "%1!s! から %2!s! までの数値を入力してください。";

// The point information dialog. Its minute and second marks are plain ASCII,
// unlike those of the corner entries.
inline constexpr std::string_view kPointInfoCaption = "地点の情報";
inline constexpr std::string_view kPointInfoClose = "閉じる";
inline constexpr std::string_view kPointKindLabel = "情報の種類";
inline constexpr std::string_view kPointNameLabel = "ﾎﾟｲﾝﾄ名";
inline constexpr std::string_view kPointAltitudeLabel = "高度";
inline constexpr std::string_view kPointSpeedLabel = "速度";
inline constexpr std::string_view kPointRecordTimeLabel = "記録時刻";
inline constexpr std::string_view kPointMinuteMark = "'";
inline constexpr std::string_view kPointSecondMark = "\"";
inline constexpr std::string_view kPointKindTrackLog = "トラックログ";
inline constexpr std::string_view kPointKindCoordinates = "地点の座標";
inline constexpr std::string_view kNotAvailable = "N/A";
inline constexpr std::string_view kAltitudeUnit = "m";
inline constexpr std::string_view kSpeedUnit = "km/h";
inline constexpr std::string_view kLatitudeTextFormat = "%1!02d!%2!02d!%3!02d!.%4!04d!";
inline constexpr std::string_view kLongitudeTextFormat = "%1!03d!%2!02d!%3!02d!.%4!04d!";
inline constexpr std::string_view kTimeOfDayFormat = "%1!02d!h%2!02d!m%3!02d!s";
// A printf format, for the altitude and the speed.
inline constexpr std::string_view kAltitudeSpeedFormat = "%4.1f";

// The new-map wizard. The sheet's caption is written with half-width katakana,
// its pages' caption with full-width ones.
inline constexpr std::string_view kWizardCaption = "地図ﾃﾞｰﾀの新規作成";
// The wizard's buttons, in the desktop's usual wording (the program's choice).
inline constexpr std::string_view kWizardBack = "< 戻る(&B)";
inline constexpr std::string_view kWizardNext = "次へ(&N) >";
inline constexpr std::string_view kWizardFinish = "完了";
inline constexpr std::string_view kWizardPageCaption = "地図データの新規作成";
inline constexpr std::string_view kWizardIntroFirstLine =
    "BMP、JPG、PNG、TIF、またはGIF形式のﾋﾞｯﾄﾏｯﾌﾟﾃﾞｰﾀから新しい地図ﾃﾞｰﾀを作成します。";
inline constexpr std::string_view kWizardIntroSecondLine = "ウィザードの指示に従って作業を進めてください。";
inline constexpr std::string_view kWizardImageLabel = "地図データの元となるビットマップデータを選択してください";
inline constexpr std::string_view kWizardBrowse = "参照...";
inline constexpr std::string_view kWizardCornersLabel =
    "地図ﾃﾞｰﾀの情報を入力してください(南緯、並びに西経はマイナス値で入力）";
inline constexpr std::string_view kTopLeftGroup = "ビットマップ左上隅の座標";
inline constexpr std::string_view kBottomRightGroup = "ビットマップ右下隅の座標";
inline constexpr std::string_view kMinuteMark = "’";
inline constexpr std::string_view kSecondMark = "”";
inline constexpr std::string_view kTopLeftLatitudeInvalid = "左上隅の緯度の値が不正です";
inline constexpr std::string_view kTopLeftLongitudeInvalid = "左上隅の経度の値が不正です";
inline constexpr std::string_view kBottomRightLatitudeInvalid = "右下隅の緯度の値が不正です";
inline constexpr std::string_view kBottomRightLongitudeInvalid = "右下隅の経度の値が不正です";
inline constexpr std::string_view kLatitudeOrderInvalid =
    "右下隅の緯度の値は左上隅の緯度の値よりも小さくなければなりません";
inline constexpr std::string_view kLongitudeOrderInvalid =
    "右下隅の経度の値は左上隅の経度の値よりも大きくなければなりません";
// The corner page's line about the image's own georeference (GeoTIFF tags or
// a world file), the program's addition. %1: the coordinate system's name.
inline constexpr std::string_view kWizardGeorefFound =
    "画像の位置情報（%1!s!）から四隅の座標を入力しました。必要に応じて修正してください。";
inline constexpr std::string_view kWizardGeorefWarped =
    "画像は投影座標系（%1!s!）のため、緯度経度に変換した画像から地図ﾃﾞｰﾀを作成します。四隅の座標は変換後の画像のものです。";
inline constexpr std::string_view kWizardGeorefRotated =
    "画像の位置情報は回転しているため使用できません。四隅の座標を入力してください。";
inline constexpr std::string_view kWizardGeorefNoSystem =
    "ﾜｰﾙﾄﾞﾌｧｲﾙに座標系（.prjﾌｧｲﾙ）がないため使用できません。四隅の座標を入力してください。";
inline constexpr std::string_view kWizardGeorefUnknownSystem =
    "画像の座標系（%1!s!）は緯度経度に変換できません。四隅の座標を入力してください。";
// The corner page's way to a scan with no georeference: control points.
inline constexpr std::string_view kWizardControlPoints = "基準点で位置合わせ...";
inline constexpr std::string_view kWizardGeorefNotWarped =
    "画像を緯度経度に変換できませんでした。四隅の座標を入力してください。";

// The map information dialog; its other texts are those of the wizard's
// corner page.
inline constexpr std::string_view kMapInfoCaption = "地図情報の編集";
inline constexpr std::string_view kMapInfoLayerLabel = "地図のﾚｲﾔ(&L)";

// The saved regions: the name dialog, the list dialog and their messages.
inline constexpr std::string_view kRegionNameCaption = "領域の保存";
inline constexpr std::string_view kRegionNameLabel = "保存する領域の名称";
inline constexpr std::string_view kRegionNameSave = "保存";
inline constexpr std::string_view kRegionListCaption = "領域の呼び出し";
inline constexpr std::string_view kRegionListColumn = "領域名称";
inline constexpr std::string_view kRegionListScrollToCenter = "選択領域の中心に地図をスクロールする";
inline constexpr std::string_view kRegionListRecall = "領域呼び出し(&S)";
inline constexpr std::string_view kRegionListDelete = "領域を削除(&D)";
inline constexpr std::string_view kRegionNameEmpty = "保存する領域の名称を入力してください";
inline constexpr std::string_view kRegionNameTaken =
    "指定された領域名称と同じ名称の領域が既に登録されています。上書きしますか？";
inline constexpr std::string_view kRegionListFull = "いっぱいいっぱいです。これ以上領域を保存できません";
inline constexpr std::string_view kRegionDeleteQuestion = "選択した領域「%1!s!」を削除します";

}  // namespace text
}  // namespace tessel::res
