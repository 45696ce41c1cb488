/*
 * Copies the three settings between a profile and memory, with the same section and keys in both
 * directions. Load asks with "" and 0, the values a default GleanorSettings already has.
 */
#include "gleanor/gleanor_settings.h"

namespace gleanor {

GleanorSettings GleanorSettings::Load(common::Profile& profile) {
  GleanorSettings s;
  s.mapFolder = profile.GetString(kSettingsSection, kMapFolderKey, "");
  s.outputFile = profile.GetString(kSettingsSection, kOutputFileKey, "");
  s.createPdbFile = profile.GetInt(kSettingsSection, kCreatePdbFileKey, 0);
  return s;
}

void GleanorSettings::Save(common::Profile& profile) const {
  profile.WriteString(kSettingsSection, kMapFolderKey, mapFolder);
  profile.WriteString(kSettingsSection, kOutputFileKey, outputFile);
  profile.WriteInt(kSettingsSection, kCreatePdbFileKey, createPdbFile);
}

}  // namespace gleanor
