/*
 * Gives the converter one place for its wording, as compile-time views. Convert's helpers put the
 * refusals into its result, the dialog logic takes its file filters and extensions from here, and
 * the command line prints the about text. Two texts hold the mark %1!s!, which conversion.cpp
 * replaces with a file path through FormatText, so that mark has to survive any rewording.
 */
#pragma once
// The converter's texts as the user sees them.

#include <string_view>

namespace gleanor::text {

inline constexpr std::string_view kRegistryFailed = "アプリケーションレジストリキーの読み込みに失敗しました。";
inline constexpr std::string_view kContainerExtension = "出力ファイルの拡張子は'.mbp'でなければなりません";
inline constexpr std::string_view kDatabaseName =
    "出力ファイル名は、'map1.pdb', 'map2.pdb', 'map3.pdb', または'map4.pdb'でなければなりません";
inline constexpr std::string_view kMapInfoUnreadable = "mapinfo.dat ファイルの読込みに失敗しました";
inline constexpr std::string_view kTileTooLarge = "各ビットマップのサイズは 255x255ピクセル以下でないと扱えません";
inline constexpr std::string_view kMapTooLarge = "地図の縦横のサイズは32767x32767ピクセル以下でないと扱えません";
// Used for the database form only, when 0.bmp is absent or cannot be opened; the container form
// reports kFileError with the path instead.
inline constexpr std::string_view kTileNotFound = "地図データが見つかりません";
inline constexpr std::string_view kRecordTooLarge = "各々の地図データのサイズは65535バイト以下でないと扱えません";
inline constexpr std::string_view kFileError = "ファイルI/Oエラー file='%1!s!'";

// Refusals of what the header block or the database cannot hold, which would
// otherwise give a map that the handheld reads wrongly.
inline constexpr std::string_view kTileTooSmall = "各ビットマップのサイズは 1x1ピクセル以上でないと扱えません";
// A count line without a number can lead here too, since the count then stays 0.
inline constexpr std::string_view kTileCount = "横と縦のビットマップの数は、それぞれ1以上255以下でないと扱えません";
inline constexpr std::string_view kCoordinates = "mapinfo.dat の緯度経度の値は地図データに書き込めません";
inline constexpr std::string_view kTileSizeDiffers =
    "各々の地図データのサイズは0.bmpと同じでなければなりません file='%1!s!'";
// 4294967295 is 0xFFFFFFFF, the largest value the 32-bit record size can hold; the database form
// has already refused anything above 65535.
inline constexpr std::string_view kTileFileTooLarge = "各々の地図データのサイズは4294967295バイト以下でないと扱えません";

// Dialog and about box.
inline constexpr std::string_view kDialogCaption = "Gleanor";
inline constexpr std::string_view kFolderLabel = "地図データの格納フォルダ(Garmap CE形式 bmp）";
inline constexpr std::string_view kOutputLabel = "出力ファイル名";
inline constexpr std::string_view kBrowse = "参照...";
inline constexpr std::string_view kCreatePdb = "PDB形式のﾌｧｲﾙを出力する";
inline constexpr std::string_view kConvert = "ﾏｯﾌﾟﾃﾞｰﾀ作成(&A)";
inline constexpr std::string_view kClose = "閉じる";
inline constexpr std::string_view kAboutMenuItem = "Gleanor のﾊﾞｰｼﾞｮﾝ情報(&A)...";
inline constexpr std::string_view kAboutCaption = "Gleanorのﾊﾞｰｼﾞｮﾝ情報";
inline constexpr std::string_view kAboutText = "Gleanor Version 1.01";
inline constexpr std::string_view kPdbFilter = "pdbﾌｧｲﾙ(*.pdb)|*.pdb|";
inline constexpr std::string_view kPdbExtension = ".pdb";
inline constexpr std::string_view kMbpFilter = "Orvanta2ﾏｯﾌﾟﾌｧｲﾙ(*.mbp)|*.mbp|";
inline constexpr std::string_view kMbpExtension = ".mbp";

}  // namespace gleanor::text
