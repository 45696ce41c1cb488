#pragma once
// tessel-cli track: a track log written out as GPX, KML or GeoJSON for the
// map, fitness and photo programs that read those, with every point's date
// and time in UTC.

#include <iosfwd>
#include <string>
#include <vector>

namespace tessel::cli {

// args are the arguments after "track". Exit codes: 0 written, 1 the log
// was refused or a file could not be written, 2 a usage error.
int RunTrack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kTrackUsage;

}  // namespace tessel::cli
