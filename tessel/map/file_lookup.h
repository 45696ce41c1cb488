#pragma once
// Names written inside map files by Windows users, for whom "0.BMP" and
// "0.bmp" are the same file and '\' separates folders.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/case_insensitive_lookup.h"

namespace tessel {

// Resolves a relative name written with '\' or '/' separators against a
// folder, each component found case-insensitively when it does not exist as
// written. Empty components and "." are skipped. What does not exist stays
// as written, so that an error names what the map file asked for.
std::filesystem::path ResolveRelativeName(const std::filesystem::path& folder, std::string_view name,
                                          common::CaseInsensitiveLookup& lookup);

}  // namespace tessel
