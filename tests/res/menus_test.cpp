/*
 * Checks the menu bar, the popup menu, the accelerators and the toolbar, both for their fixed
 * layout and for agreement with one another. CommandItems flattens the menus into one list, which
 * the tests for unique commands and for shortcuts then walk. The shortcut an item shows is looked
 * up as a key among the accelerators, so the two spellings must match exactly.
 */
#include "tessel/res/menus.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tessel/res/strings.h"

namespace tessel::res {
namespace {

// Every command item of the menu bar and the popup menu, depth first.
std::vector<const MenuItem*> CommandItems() {
  // The result points into the menu tables and copies no item, so the tables must outlive it.
  // Separators and the recent-files entry have other kinds and are left out.
  std::vector<const MenuItem*> out;
  // A lambda has no name for itself inside its own body, so walk receives itself as the first
  // argument in order to recurse into submenus.
  auto walk = [&out](auto&& self, std::span<const MenuItem> items) -> void {
    for (const MenuItem& item : items) {
      if (item.kind == MenuItemKind::kCommand) out.push_back(&item);
      if (item.kind == MenuItemKind::kSubmenu) self(self, item.items);
    }
  };
  for (const Menu& menu : MainMenuBar()) walk(walk, menu.items);
  walk(walk, ViewPopupMenu());
  return out;
}

TEST(Menus, MenuBarTitlesInOrder) {
  std::vector<std::string_view> titles;
  for (const Menu& menu : MainMenuBar()) titles.push_back(menu.title);
  EXPECT_EQ(titles, (std::vector<std::string_view>{"ﾌｧｲﾙ(&F)", "編集(&E)", "領域選択(&R)", "ツール(&T)", "ﾍﾙﾌﾟ(&H)"}));
}

TEST(Menus, FileMenuLayout) {
  const std::span<const MenuItem> file = MainMenuBar()[0].items;
  const std::vector<MenuItemKind> expected = {
      MenuItemKind::kCommand,   MenuItemKind::kCommand,   MenuItemKind::kCommand,     MenuItemKind::kCommand,
      MenuItemKind::kSeparator, MenuItemKind::kSubmenu,   MenuItemKind::kSeparator,   MenuItemKind::kRecentFiles,
      MenuItemKind::kSeparator, MenuItemKind::kCommand,
  };
  // Ends the test on a different length, because the checks below index up to 9.
  ASSERT_EQ(file.size(), expected.size());
  for (std::size_t i = 0; i < file.size(); ++i) EXPECT_EQ(file[i].kind, expected[i]) << i;
  EXPECT_EQ(file[5].text, "ﾃﾞｰﾀの書き出し");
  ASSERT_EQ(file[5].items.size(), 2u);
  EXPECT_EQ(file[5].items[0].command, CommandId::kExportSelection);
  EXPECT_EQ(file[5].items[1].command, CommandId::kExportPoints);
  // The recent-files entry is a single item of its own kind that carries the first recent-file
  // command.
  EXPECT_EQ(file[7].command, CommandId::kRecentFile1);
  EXPECT_EQ(file[9].command, CommandId::kAppExit);
}

// A command with the whole text of its menu item, tab and shortcut included. An empty text means
// that no menu item shows the command.
struct MenuTextCase {
  CommandId id;
  std::string_view text;
};

const MenuTextCase kMenuTexts[] = {
    {CommandId::kNewMapFromImage, "地図ﾃﾞｰﾀの新規作成(&N)...\tCtrl+N"},
    {CommandId::kFileOpen, "地図データを開く(&O)...\tCtrl+O"},
    {CommandId::kFileSave, "上書き保存(&S)\tCtrl+S"},
    {CommandId::kExportPoints, "ﾎﾟｲﾝﾄの書き出し(&T)..."},
    {CommandId::kRecallRegions, "保存した選択領域の呼び出し・削除(&R)...\tCtrl+R"},
    {CommandId::kAppAbout, "Tessel のﾊﾞｰｼﾞｮﾝ情報(&A)..."},
    {CommandId::kPointInfo, "地点の情報..."},
    {CommandId::kExportTrackLog, "トラックログの書き出し..."},
    {CommandId::kNewMapFromTiles, "タイルサーバーから地図を作成..."},
    {CommandId::kCreatePoint, "ﾎﾟｲﾝﾄの作成..."},
    {CommandId::kFileNew, ""},
    {CommandId::kSaveOrvanta2Map, ""},
    {CommandId::kEditPaste, ""},
};

TEST(Menus, ToolsMenuShowsTheTrackLogThenWritesItOutThenMakesAMapFromTiles) {
  const std::span<const MenuItem> tools = MainMenuBar()[3].items;
  ASSERT_EQ(tools.size(), 4u);
  EXPECT_EQ(tools[0].command, CommandId::kShowTrackLog);
  EXPECT_EQ(tools[1].command, CommandId::kExportTrackLog);
  EXPECT_EQ(tools[2].kind, MenuItemKind::kSeparator);
  EXPECT_EQ(tools[3].command, CommandId::kNewMapFromTiles);
}

TEST(Menus, CommandMenuTextFindsItemsInSubmenusAndThePopup) {
  for (const MenuTextCase& c : kMenuTexts) EXPECT_EQ(CommandMenuText(c.id), c.text) << static_cast<int>(c.id);
}

// insert reports false for a command it already holds, so an item that stands both in the bar and
// in the popup fails too.
TEST(Menus, EachCommandInOneItemOnly) {
  std::set<CommandId> seen;
  for (const MenuItem* item : CommandItems()) {
    EXPECT_TRUE(IsCommandId(static_cast<int>(item->command))) << item->text;
    EXPECT_TRUE(seen.insert(item->command).second) << item->text;
    EXPECT_FALSE(item->text.empty()) << static_cast<int>(item->command);
  }
}

TEST(Menus, ShortcutIsTheTextAfterTheTab) {
  EXPECT_EQ(MenuShortcut("上書き保存(&S)\tCtrl+S"), "Ctrl+S");
  EXPECT_EQ(MenuShortcut("名前を付けて保存(&A)..."), "");
  // A tab with nothing after it gives the same empty result as a text without a tab.
  EXPECT_EQ(MenuShortcut("\t"), "");
}

// What a menu item shows beside its text must be what the keys do.
TEST(Accelerators, EveryShownShortcutRunsItsItemsCommand) {
  // emplace keeps the first command of a repeated key; the next test makes sure that no key
  // repeats.
  std::map<std::string_view, CommandId> bound;
  for (const Accelerator& a : MainAccelerators()) bound.emplace(a.keys, a.command);
  int shown = 0;
  for (const MenuItem* item : CommandItems()) {
    const std::string_view keys = MenuShortcut(item->text);
    if (keys.empty()) continue;
    ++shown;
    // This has to be an ASSERT, because at throws for a shortcut that no accelerator binds.
    ASSERT_TRUE(bound.contains(keys)) << item->text;
    EXPECT_EQ(bound.at(keys), item->command) << item->text;
  }
  // Without the count the loop would pass with nothing checked if no item showed a shortcut any
  // more.
  EXPECT_EQ(shown, 7);
}

TEST(Accelerators, EachKeyCombinationOnceAndForAKnownCommand) {
  std::set<std::string_view> keys;
  for (const Accelerator& a : MainAccelerators()) {
    EXPECT_TRUE(keys.insert(a.keys).second) << a.keys;
    EXPECT_TRUE(IsCommandId(static_cast<int>(a.command))) << a.keys;
  }
  // With 7 shortcuts shown in the menus, nine of the 16 combinations work without a menu item that
  // shows them.
  EXPECT_EQ(keys.size(), 16u);
}

TEST(ToolBar, ButtonsInOrderWithOneSeparator) {
  const std::span<const ToolBarEntry> bar = MainToolBar();
  ASSERT_EQ(bar.size(), 6u);
  EXPECT_EQ(bar[0].command, CommandId::kFileOpen);
  EXPECT_EQ(bar[1].command, CommandId::kFileSave);
  EXPECT_EQ(bar[2].kind, ToolBarEntryKind::kSeparator);
  EXPECT_EQ(bar[3].command, CommandId::kModeScroll);
  EXPECT_EQ(bar[4].command, CommandId::kModeSelect);
  EXPECT_EQ(bar[5].command, CommandId::kAppAbout);
  // Entry 2 is left out because it is the separator.
  for (std::size_t i : {0u, 1u, 3u, 4u, 5u}) EXPECT_EQ(bar[i].kind, ToolBarEntryKind::kButton) << i;
}

}  // namespace
}  // namespace tessel::res
