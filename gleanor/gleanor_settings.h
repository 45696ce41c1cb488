#pragma once
// The converter's settings: read from the profile once at start, changed in
// memory by the dialog, written back once when the dialog has closed.

#include <string>
#include <string_view>

#include "common/profile.h"

namespace gleanor {

inline constexpr std::string_view kSettingsSection = "Default Settings";
inline constexpr std::string_view kMapFolderKey = "Map Folder";
inline constexpr std::string_view kOutputFileKey = "Output file";
inline constexpr std::string_view kCreatePdbFileKey = "Create PDB file";

struct GleanorSettings {
  std::string mapFolder;
  std::string outputFile;
  int createPdbFile = 0;  // 1: a Palm map database, 0: a map container file

  static GleanorSettings Load(common::Profile& profile);
  void Save(common::Profile& profile) const;

  friend bool operator==(const GleanorSettings&, const GleanorSettings&) = default;
};

}  // namespace gleanor
