#pragma once
// Small files for the tests of the map sources and of everything above them,
// written byte by byte here rather than by the program's own writers, and
// the reading back of what a program wrote.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "imaging/canvas.h"
#include "tessel/map/map_source.h"
#include "tests/support/recording_prompts.h"

namespace testsupport {

// An 8-bit palette BMP whose palette entry i is (i, 255 - i, 7) and whose
// pixel (x, y) is index(x, y); rows bottom-up, padded to 4 bytes.
std::vector<std::uint8_t> Bmp8(int width, int height, const std::function<std::uint8_t(int, int)>& index);
// The colour of palette entry i of Bmp8, as the canvas holds it.
std::uint32_t Bmp8Colour(std::uint8_t index);
// A 24-bit BMP of one colour.
std::vector<std::uint8_t> Bmp24(int width, int height, std::uint32_t rgb);

// A container header block written field by field.
std::vector<std::uint8_t> ContainerHeader(std::uint32_t recordSize, const std::string& north, const std::string& west,
                                          const std::string& south, const std::string& east, std::uint8_t across,
                                          std::uint8_t down, std::uint8_t tileWidth, std::uint8_t tileHeight,
                                          std::uint8_t depth, std::uint8_t layer);

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);
// The whole file; empty when it cannot be read.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);

// The prompts and services a source needs in a test.
struct TestServices {
  RecordingPrompts prompts;
  tessel::MapServices Get() { return {&prompts, nullptr}; }
};

constexpr std::uint32_t kUntouched = 0xFF123456;

}  // namespace testsupport
