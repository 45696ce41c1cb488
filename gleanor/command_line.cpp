/*
 * Turns the arguments after the program name into one conversion and an exit status.
 * RunCommandLine has Parse fill an Options, answers usage errors, help and version before any tile
 * or output file is touched, and only then calls Convert. Parse reports a problem as text and
 * prints nothing, so the choice of stream and status stays in RunCommandLine.
 */
#include "gleanor/command_line.h"

#include <optional>
#include <ostream>
#include <string>

#include "common/prompts.h"
#include "gleanor/conversion.h"
#include "gleanor/messages.h"

namespace gleanor {
namespace {

constexpr std::string_view kHelp =
    "Usage: gleanor                                    open the converter's window\n"
    "       gleanor --folder DIR --output FILE [--pdb]  convert without a window\n"
    "\n"
    "Packs the tile bitmaps of a Garmap CE folder (mapinfo.dat, 0.bmp, 1.bmp, ...)\n"
    "unchanged into a map file for Orvanta2.\n"
    "\n"
    "  --folder DIR   the tile folder\n"
    "  --output FILE  the map file: a name ending in .mbp, or with --pdb one ending\n"
    "                 in map1.pdb, map2.pdb, map3.pdb or map4.pdb\n"
    "  --pdb          write a Palm map database instead of a map container file\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "An existing output file is replaced only when the new one is complete.\n"
    "Exit status: 0 written, 1 refused (the reason is printed), 2 wrong usage.\n";

struct Options {
  std::optional<std::string> folder;
  std::optional<std::string> output;
  bool pdb = false;
  bool help = false;
  bool version = false;
};

// Fills options, or gives the usage error's text.
std::optional<std::string> Parse(std::span<const std::string_view> args, Options& options) {
  for (std::size_t k = 0; k < args.size(); ++k) {
    std::string_view arg = args[k];
    std::optional<std::string_view> inlineValue;
    // Only the first '=' splits, so --output=a=b.mbp gives the value a=b.mbp.
    if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      inlineValue = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version" && !inlineValue) {
      options.version = true;
    } else if (arg == "--pdb" && !inlineValue) {
      options.pdb = true;
    } else if (arg == "--folder" || arg == "--output") {
      std::string value;
      if (inlineValue) {
        value = *inlineValue;
      } else if (k + 1 < args.size()) {
        // The next argument is taken whatever it looks like: in "--folder --pdb" the folder is
        // "--pdb", and the increment keeps it from being parsed again as an option.
        value = args[++k];
      } else {
        return std::string(arg) + " needs a value";
      }
      // --output= counts as no value, so a filled slot holds at least one character.
      if (value.empty()) return std::string(arg) + " needs a value";
      auto& slot = arg == "--folder" ? options.folder : options.output;
      if (slot) return std::string(arg) + " is given twice";
      slot = value;
    } else {
      // Quotes the argument whole, since arg may have lost its value by now: --pdb=1 lands here
      // and is shown as typed.
      return "unknown argument: " + std::string(args[k]);
    }
  }
  // Reached only after the whole list was accepted, so help or version excuses missing paths but
  // not an unknown argument.
  if (options.help || options.version) return std::nullopt;
  if (!options.folder) return std::string("--folder is missing");
  if (!options.output) return std::string("--output is missing");
  return std::nullopt;
}

}  // namespace

std::string_view CommandLineHelp() { return kHelp; }

int RunCommandLine(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  Options options;
  if (auto error = Parse(args, options)) {
    err << "gleanor: " << *error << "\n" << "Try 'gleanor --help'.\n";
    return kExitUsage;
  }
  if (options.help) {
    out << kHelp;
    return kExitWritten;
  }
  if (options.version) {
    out << text::kAboutText << "\n";
    return kExitWritten;
  }
  // Parse gave no error and neither help nor version was asked for, so both paths are set.
  const ConversionResult result =
      Convert(*options.folder, *options.output, options.pdb ? OutputForm::kPalmDatabase : OutputForm::kMapContainer);
  if (!result.written) {
    common::StreamPrompts(err).Show(result.message, common::PromptIcon::kError);
    return kExitRefused;
  }
  out << *options.output << ": " << result.size << " bytes\n";
  return kExitWritten;
}

}  // namespace gleanor
