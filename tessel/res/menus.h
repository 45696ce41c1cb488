#pragma once
// The menus, the toolbar and the accelerators of the main window, as data:
// the window builds its actions from these tables, and the tests read the
// same tables.

#include <span>
#include <string_view>

#include "tessel/res/command_ids.h"

namespace tessel::res {

enum class MenuItemKind {
  kCommand,
  kSeparator,
  kSubmenu,
  kRecentFiles,  // the place of the recent-file list; its text shows while the list is empty
};

struct MenuItem {
  MenuItemKind kind = MenuItemKind::kSeparator;
  std::string_view text;              // with its mnemonic, and after a tab the shortcut it shows
  CommandId command{};                // of a command; kRecentFile1 for the recent-file list
  std::span<const MenuItem> items;    // of a submenu
};

struct Menu {
  std::string_view title;
  std::span<const MenuItem> items;
};

// Menu 128, left to right.
std::span<const Menu> MainMenuBar();
// The items of the view's right-button menu (menu 158).
std::span<const MenuItem> ViewPopupMenu();

// The text of the command's item in the menu bar or the popup menu; empty for
// a command that no menu holds.
std::string_view CommandMenuText(CommandId id);
// The shortcut an item's text shows after its tab, empty when none.
std::string_view MenuShortcut(std::string_view itemText);

enum class ToolBarEntryKind { kButton, kSeparator };

struct ToolBarEntry {
  ToolBarEntryKind kind = ToolBarEntryKind::kSeparator;
  CommandId command{};
};

inline constexpr int kToolBarButtonWidth = 48;
inline constexpr int kToolBarButtonHeight = 34;

// Toolbar 128, left to right; each button's tooltip is its command's.
std::span<const ToolBarEntry> MainToolBar();

// One key combination of accelerator table 128, written in the portable form
// that Qt's key sequences read ("Ctrl+N", "Shift+Ins").
struct Accelerator {
  std::string_view keys;
  CommandId command{};
};

std::span<const Accelerator> MainAccelerators();

}  // namespace tessel::res
