// gleanor: with arguments it converts on the command line and never touches
// the window system, so it runs without a display; without them it opens the
// converter's window.

#include <iostream>
#include <string_view>
#include <vector>

#include "common/clean_exit.h"
#include "gleanor/command_line.h"
#if GLEANOR_WITH_WINDOW
#include "gleanor/qt/gleanor_app.h"
#endif

int main(int argc, char** argv) {
  // A conversion stopped from outside leaves the folder as it was.
  common::InstallCleanExit();
  if (argc > 1) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return gleanor::RunCommandLine(args, std::cout, std::cerr);
  }
#if GLEANOR_WITH_WINDOW
  return gleanor::RunGleanorWindow(argc, argv);
#else
  std::cerr << "gleanor: this build has no window; convert with --folder DIR --output FILE [--pdb]\n";
  return gleanor::kExitUsage;
#endif
}
