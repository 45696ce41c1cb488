#pragma once
// A picture of a written map file as the handheld will show it: every tile
// decoded from the file itself and laid out in its place.

#include <filesystem>
#include <string>

namespace tessel::cli {

// Writes the PNG; returns an empty text on success, else what went wrong.
std::string WritePreview(const std::filesystem::path& mapFile, const std::filesystem::path& png);

}  // namespace tessel::cli
