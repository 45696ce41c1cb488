#pragma once
// The document's own messages. A map that cannot be opened is named with the
// reason the program could find out, since the readers only say that they
// failed.

#include <string_view>

namespace tessel::doc_text {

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

}  // namespace tessel::doc_text
