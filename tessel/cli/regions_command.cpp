/*
 * Lists the saved regions, as text lines written while looping or as one JSON object written at
 * the end. The arguments are checked in full before the settings are read, so a usage error prints
 * no regions. The listing goes to out and complaints go to err, and the return value is the exit
 * status.
 */
#include "tessel/cli/regions_command.h"

#include <charconv>
#include <iostream>
#include <optional>
#include <system_error>

#include "common/file_error.h"
#include "tessel/cli/json_writer.h"
#include "tessel/cli/printable_text.h"
#include "tessel/cli/region_options.h"

namespace tessel::cli {

const char* const kRegionsUsage =
    "Usage: tessel-cli regions [--settings FILE] [--json]\n"
    "\n"
    "Lists the regions saved in the editor, in the order of its list: each\n"
    "one's name and its NORTH,WEST,SOUTH,EAST edges in decimal degrees, as\n"
    "--geo-region takes them; control characters of a name are written as\n"
    "escapes (\\x1B, \\u009B; a backslash as \\\\), as in the JSON form.\n"
    "\n"
    "  --settings   the editor's settings file (default:\n"
    "               ~/.config/Norvane/Tessel.ini, under $XDG_CONFIG_HOME when set)\n"
    "  --json       print one JSON object instead of text\n"
    "\n"
    "Exit status: 0 listed (also when none is saved), 1 the settings cannot be\n"
    "read, 2 usage error.\n";

namespace {

namespace fs = std::filesystem;

// The shortest text that reads back as the same number: a corner copied to
// --geo-region selects the very pixels of the saved region.
std::string Degrees(double value) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

}  // namespace

int RunRegions(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool json = false;
  std::optional<fs::path> settings;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out << kRegionsUsage;
      // Acts at once, so help wins over whatever follows it but not over a wrong argument before
      // it.
      return 0;
    }
    if (a == "--json") {
      json = true;
    } else if (a == "--settings") {
      if (i + 1 >= args.size()) {
        err << "tessel-cli regions: --settings needs a value\n\n" << kRegionsUsage;
        return 2;
      }
      // Takes the next argument whatever it looks like: in '--settings --json' the file is named
      // --json and the text form stays. Given twice, the last file counts.
      settings = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      err << "tessel-cli regions: unknown option '" << a << "'\n\n" << kRegionsUsage;
      return 2;
    } else {
      err << "tessel-cli regions: unexpected argument '" << a << "'\n\n" << kRegionsUsage;
      return 2;
    }
  }
  SavedRegions saved;
  try {
    saved = ReadSavedRegions(settings);
  } catch (const std::exception& e) {  // the file's errors among them
    err << "tessel-cli: " << e.what() << "\n";
    return 1;
  }
  std::vector<std::string> items;
  int named = 0;
  for (const SavedRegion& r : saved.entries) {
    if (r.name.empty()) continue;  // a free entry
    ++named;
    if (json) {
      // The string_view picks the overload that quotes and escapes; a std::string would be taken
      // as finished JSON and put in bare.
      items.push_back(JsonObject()
                          .Add("name", std::string_view(r.name))
                          .Add("north", r.latitude1)
                          .Add("west", r.longitude1)
                          .Add("south", r.latitude2)
                          .Add("east", r.longitude2)
                          .Text());
    } else {
      // A name may hold what a terminal takes for commands.
      out << PrintableText(r.name) << ": " << Degrees(r.latitude1) << "," << Degrees(r.longitude1) << "," << Degrees(r.latitude2)
          << "," << Degrees(r.longitude2) << "\n";
    }
  }
  if (json) {
    // JsonArray returns a std::string, so the list goes in as finished JSON, unquoted; with no
    // named region it is [].
    out << JsonObject().Add("settings", std::string_view(saved.file.string())).Add("regions", JsonArray(items)).Text()
        << "\n";
  } else if (named == 0) {
    // Goes to err, so a script reading the listing gets no line that is not a region; the status
    // is still 0.
    err << "tessel-cli: no regions are saved in " << saved.file.string() << "\n";
  }
  return 0;
}

}  // namespace tessel::cli
