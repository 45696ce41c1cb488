#pragma once
// tessel-cli regions: the regions saved in the editor, with their corners,
// so that a user can pick one for --saved-region or --geo-region.

#include <iosfwd>
#include <string>
#include <vector>

namespace tessel::cli {

// args are the arguments after "regions". Exit codes: 0 listed (also when
// none is saved), 1 the settings file cannot be read, 2 a usage error.
int RunRegions(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kRegionsUsage;

}  // namespace tessel::cli
