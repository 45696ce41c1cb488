/*
 * Turns the command line into a request to run, to print a text or to report a usage error.
 * InformationRequest looks only for the help and version questions and passes over everything
 * else, so window system options may still be among its arguments. ParseStartupArguments is strict
 * and returns at the first argument that settles the outcome.
 */
#include "tessel/shell/startup_arguments.h"

#include "tessel/res/strings.h"

namespace tessel {
namespace {

constexpr std::string_view kHelp =
    "Usage: tessel [FILE]     open the map editor, with FILE opened in it\n"
    "       tessel --help     show this text\n"
    "       tessel --version  show the version\n"
    "\n"
    "FILE is a map container file (.mbp), a Garmap CE map description\n"
    "(mapinfo.dat) or a MapInfo raster registration (.tab). A file whose name\n"
    "starts with '-' follows '--'. The window system's own options, such as\n"
    "-platform, are taken as well.\n"
    "\n"
    "Exit status: 0 after the window closed, 1 when the settings could not be\n"
    "kept, 2 wrong usage.\n";

}  // namespace

std::optional<StartupAction> InformationRequest(std::span<const std::string_view> args) {
  for (std::string_view arg : args) {
    // What follows "--" is a file name, even when it reads "--help".
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") return StartupAction::kHelp;
    if (arg == "--version") return StartupAction::kVersion;
  }
  return std::nullopt;
}

StartupRequest ParseStartupArguments(std::span<const std::string_view> args) {
  StartupRequest request;
  bool optionsEnded = false;
  for (std::string_view arg : args) {
    // Only the first "--" separates; a second one is taken as a file name.
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && arg == "--help") return {StartupAction::kHelp, std::nullopt, {}};
    if (!optionsEnded && arg == "-h") return {StartupAction::kHelp, std::nullopt, {}};
    if (!optionsEnded && arg == "--version") return {StartupAction::kVersion, std::nullopt, {}};
    // A lone "-" is too short for an option and becomes the file name.
    if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
      return {StartupAction::kUsageError, std::nullopt, "unknown option " + std::string(arg)};
    }
    if (arg.empty()) return {StartupAction::kUsageError, std::nullopt, "the file name is empty"};
    // With "a.mbp b.mbp" the first name is already held, so the second ends in a usage error.
    if (request.file) return {StartupAction::kUsageError, std::nullopt, "only one file can be opened"};
    request.file = std::string(arg);
  }
  return request;
}

std::string_view StartupHelp() { return kHelp; }

std::string VersionText() {
  return std::string(res::text::kAppTitle) + " " + std::string(res::text::kAboutVersion);
}

}  // namespace tessel
