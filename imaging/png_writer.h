#pragma once
// Writing a canvas as a PNG file: 8-bit RGB, not interlaced, with libpng's
// default compression and filters. The file goes through a SafeOutputFile,
// which replaces the target only once the whole image is written, so that a
// failed write leaves the user's previous file as it was and no partial one.

#include <filesystem>

#include "imaging/canvas.h"

namespace imaging {

// The canvas's memory as it lies (its picture while its contents are not
// rotated), every row top-down. Throws common::FileError naming the path
// when the file cannot be written.
void WritePng(const Canvas& canvas, const std::filesystem::path& path);

}  // namespace imaging
