#pragma once
// gleanor --folder DIR --output FILE [--pdb]: the conversion without a window,
// for batches and for machines without a display.

#include <iosfwd>
#include <span>
#include <string_view>

namespace gleanor {

inline constexpr int kExitWritten = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitUsage = 2;

// args are the arguments after the program name. The written file and its
// size go to out; a refusal, in the converter's own words, and usage errors
// go to err.
int RunCommandLine(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

// The text of --help.
std::string_view CommandLineHelp();

}  // namespace gleanor
