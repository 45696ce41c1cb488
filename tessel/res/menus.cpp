/*
 * Holds the main window's menus, toolbar and key bindings as compile-time tables and looks up the
 * text that a command shows in them. Rows refer to their texts and submenus by view, and the
 * tables live for the whole program, so they are handed out as spans without copying. A shortcut
 * is written twice, as text after an item's tab and as a row of the accelerator table; nothing
 * here ties the two together, so a changed key has to be changed in both.
 */
#include "tessel/res/menus.h"

#include "tessel/res/strings.h"

namespace tessel::res {
namespace {

// Fills MenuItem by position, so kind, text, command and items must stay in the order of the
// struct's fields.
constexpr MenuItem Command(std::string_view text, CommandId command) {
  return {MenuItemKind::kCommand, text, command, {}};
}
// Relies on MenuItem's defaults: the default kind is the separator, and the other fields stay
// empty.
constexpr MenuItem Separator() { return {}; }

constexpr MenuItem kExportItems[] = {
    Command(text::kMenuExportSelection, CommandId::kExportSelection),
    Command(text::kMenuExportPoints, CommandId::kExportPoints),
};

// The recent-file row carries kRecentFile1 but is not of kind kCommand, so a text lookup for that
// command passes it by.
constexpr MenuItem kFileItems[] = {
    Command(text::kMenuNewMap, CommandId::kNewMapFromImage),
    Command(text::kMenuOpen, CommandId::kFileOpen),
    Command(text::kMenuSave, CommandId::kFileSave),
    Command(text::kMenuSaveAs, CommandId::kFileSaveAs),
    Separator(),
    {MenuItemKind::kSubmenu, text::kMenuExport, {}, kExportItems},
    Separator(),
    {MenuItemKind::kRecentFiles, text::kMenuRecentFiles, CommandId::kRecentFile1, {}},
    Separator(),
    Command(text::kMenuExit, CommandId::kAppExit),
};

constexpr MenuItem kEditItems[] = {
    Command(text::kMenuEditMapInfo, CommandId::kEditMapInfo),
    Separator(),
    Command(text::kMenuCopy, CommandId::kEditCopy),
};

constexpr MenuItem kRegionItems[] = {
    Command(text::kMenuSelectAll, CommandId::kSelectAll),
    Command(text::kMenuClearSelection, CommandId::kClearSelection),
    Separator(),
    Command(text::kMenuRecallRegions, CommandId::kRecallRegions),
    Command(text::kMenuSaveRegion, CommandId::kSaveRegion),
};

constexpr MenuItem kToolsItems[] = {
    Command(text::kMenuShowTrackLog, CommandId::kShowTrackLog),
    Command(text::kMenuExportTrackLog, CommandId::kExportTrackLog),
    Separator(),
    Command(text::kMenuNewMapFromTiles, CommandId::kNewMapFromTiles),
};

constexpr MenuItem kHelpItems[] = {
    Command(text::kMenuAbout, CommandId::kAppAbout),
};

constexpr Menu kMainMenuBar[] = {
    {text::kMenuFile, kFileItems},     {text::kMenuEdit, kEditItems}, {text::kMenuRegion, kRegionItems},
    {text::kMenuTools, kToolsItems},   {text::kMenuHelp, kHelpItems},
};

constexpr MenuItem kViewPopupItems[] = {
    Command(text::kMenuPointInfo, CommandId::kPointInfo),
    Separator(),
    Command(text::kMenuCreatePoint, CommandId::kCreatePoint),
};

// A separator's command is merely value-initialised, so the kind has to be read before the
// command.
constexpr ToolBarEntry kMainToolBar[] = {
    {ToolBarEntryKind::kButton, CommandId::kFileOpen},   {ToolBarEntryKind::kButton, CommandId::kFileSave},
    {ToolBarEntryKind::kSeparator, {}},                  {ToolBarEntryKind::kButton, CommandId::kModeScroll},
    {ToolBarEntryKind::kButton, CommandId::kModeSelect}, {ToolBarEntryKind::kButton, CommandId::kAppAbout},
};

// Ctrl+S saves the document, the command its menu item shows it beside; the
// resource's own binding went to a command that nothing handles.
constexpr Accelerator kMainAccelerators[] = {
    {"Ctrl+N", CommandId::kNewMapFromImage},
    {"Ctrl+O", CommandId::kFileOpen},
    {"Ctrl+S", CommandId::kFileSave},
    {"Ctrl+A", CommandId::kSelectAll},
    {"Ctrl+U", CommandId::kClearSelection},
    {"Ctrl+R", CommandId::kRecallRegions},
    {"Ctrl+C", CommandId::kEditCopy},
    {"Ctrl+Ins", CommandId::kEditCopy},
    {"Ctrl+V", CommandId::kEditPaste},
    {"Shift+Ins", CommandId::kEditPaste},
    {"Ctrl+X", CommandId::kEditCut},
    {"Shift+Del", CommandId::kEditCut},
    {"Ctrl+Z", CommandId::kEditUndo},
    {"Alt+Backspace", CommandId::kEditUndo},
    {"F6", CommandId::kNextPane},
    {"Shift+F6", CommandId::kPreviousPane},
};

// Searches depth first in table order, and the first match wins. An empty result means not found,
// so an item with an empty text would count as absent.
std::string_view FindMenuText(std::span<const MenuItem> items, CommandId id) {
  for (const MenuItem& item : items) {
    // The kind is tested as well because separators and submenus carry a value-initialised command
    // that says nothing about them.
    if (item.kind == MenuItemKind::kCommand && item.command == id) return item.text;
    if (item.kind == MenuItemKind::kSubmenu) {
      // kExportPoints is found this way: the export row of kFileItems is a submenu, and the call
      // on kExportItems returns the text of its second row.
      if (std::string_view found = FindMenuText(item.items, id); !found.empty()) return found;
    }
  }
  return {};
}

}  // namespace

std::span<const Menu> MainMenuBar() { return kMainMenuBar; }

std::span<const MenuItem> ViewPopupMenu() { return kViewPopupItems; }

std::string_view CommandMenuText(CommandId id) {
  for (const Menu& menu : kMainMenuBar) {
    if (std::string_view found = FindMenuText(menu.items, id); !found.empty()) return found;
  }
  // Commands that have just a button or a key, such as kModeScroll or kEditCut, also get this far
  // and end with an empty text.
  return FindMenuText(kViewPopupItems, id);
}

// The result views the characters of itemText and lasts no longer than they do. kMenuSave gives
// "Ctrl+S"; kMenuSaveAs has no tab and gives an empty view.
std::string_view MenuShortcut(std::string_view itemText) {
  const std::size_t tab = itemText.find('\t');
  return tab == std::string_view::npos ? std::string_view{} : itemText.substr(tab + 1);
}

std::span<const ToolBarEntry> MainToolBar() { return kMainToolBar; }

std::span<const Accelerator> MainAccelerators() { return kMainAccelerators; }

}  // namespace tessel::res
