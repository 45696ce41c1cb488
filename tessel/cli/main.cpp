// tessel-cli: the editor's batch work without a window.

#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/clean_exit.h"
#include "common/kernel_level.h"
#include "tessel/cli/export_command.h"
#include "tessel/cli/info_command.h"
#include "tessel/cli/regions_command.h"
#include "tessel/cli/track_command.h"

namespace {

constexpr int kExitOk = 0;
// RunRegions returns the same status for its own usage errors; the two must stay equal for scripts
// that test it.
constexpr int kExitUsage = 2;

const char* const kUsage =
    "Usage: tessel-cli COMMAND [OPTIONS]\n"
    "\n"
    "Prepares raster maps for Orvanta2 without opening a window.\n"
    "\n"
    "Commands:\n"
    "  export [MAP] ...     cut a region of a map into a map file for the handheld\n"
    "  save [MAP] ...       save the whole map as a map container\n"
    "  info FILE [--json]   describe a map, track log or image file\n"
    "  regions [--json]     list the regions saved in the editor\n"
    "  track FILE --gpx OUT write a track log as GPX, KML or GeoJSON\n"
    "\n"
    "Run 'tessel-cli COMMAND --help' for the options of a command.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  // An export stopped from outside leaves the folder as it was; Ctrl-C
  // during the tile loop instead stops it where the decoders next look,
  // inside the current tile.
  common::InstallCleanExit();
  // argv[1] is read below, so a run without a command must end here; its usage text goes to the
  // error stream, leaving standard output empty.
  if (argc < 2) {
    std::cerr << kUsage;
    return kExitUsage;
  }
  const std::string_view command = argv[1];
  // The arguments after the command name; with argc 2 both ends of the range meet and the list is
  // empty.
  const std::vector<std::string> rest(argv + 2, argv + argc);
  if (command == "-h" || command == "--help" || command == "help") {
    std::cout << kUsage;
    // With nothing after it, each of the three spellings prints the usage of all the commands
    // after the summary.
    if (rest.empty()) {
      std::cout << "\n" << tessel::cli::kExportUsage << "\n" << tessel::cli::kSaveUsage << "\n" << tessel::cli::kInfoUsage
                << "\n" << tessel::cli::kRegionsUsage << "\n" << tessel::cli::kTrackUsage;
    }
    // Only the word help takes a topic: 'help info' adds the usage of info, while '--help info'
    // prints the summary alone. An unknown topic also leaves just the summary, with status 0.
    if (command == "help" && !rest.empty()) {
      if (rest[0] == "info") std::cout << "\n" << tessel::cli::kInfoUsage;
      if (rest[0] == "export") std::cout << "\n" << tessel::cli::kExportUsage;
      if (rest[0] == "save") std::cout << "\n" << tessel::cli::kSaveUsage;
      if (rest[0] == "regions") std::cout << "\n" << tessel::cli::kRegionsUsage;
      if (rest[0] == "track") std::cout << "\n" << tessel::cli::kTrackUsage;
    }
    return kExitOk;
  }
  if (command == "--version") {
    // The kernels too: what a measurement or a report of slowness ran.
    std::cout << "tessel-cli 1.0\nkernels: " << common::KernelLevelName(common::ChosenKernelLevel());
    // The processor's own level is named only when it differs from the chosen one, so a line
    // without it means that the two agree.
    if (common::ChosenKernelLevel() != common::ProcessorKernelLevel()) {
      std::cout << " (TESSEL_KERNEL; the processor runs " << common::KernelLevelName(common::ProcessorKernelLevel()) << ")";
    }
    std::cout << "\n";
    return kExitOk;
  }
  // Each command gets the arguments after its name and the two streams; what it returns becomes
  // the exit status of the process.
  if (command == "info") return tessel::cli::RunInfo(rest, std::cout, std::cerr);
  if (command == "export") return tessel::cli::RunExport(rest, std::cout, std::cerr);
  if (command == "save") return tessel::cli::RunSave(rest, std::cout, std::cerr);
  if (command == "regions") return tessel::cli::RunRegions(rest, std::cout, std::cerr);
  if (command == "track") return tessel::cli::RunTrack(rest, std::cout, std::cerr);
  std::cerr << "tessel-cli: unknown command '" << command << "'\nTry 'tessel-cli --help'.\n";
  return kExitUsage;
}
