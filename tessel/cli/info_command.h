#pragma once
// tessel-cli info: what a map, track log or image file holds, so that a user
// can check a file before copying it to the handheld.

#include <iosfwd>
#include <string>
#include <vector>

namespace tessel::cli {

// args are the arguments after "info". Exit codes: 0 the file was read, 1 it
// was refused (the reason on err), 2 a usage error.
int RunInfo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kInfoUsage;

}  // namespace tessel::cli
