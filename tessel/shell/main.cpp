// tessel: --help and --version are answered here, before the window system
// starts, so that they work without a display.

#include <iostream>
#include <string_view>
#include <vector>

#include "common/clean_exit.h"
#include "tessel/shell/startup_arguments.h"
#if TESSEL_WITH_WINDOW
#include "tessel/shell/qt/tessel_app.h"
#endif

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (const auto information = tessel::InformationRequest(args)) {
    if (*information == tessel::StartupAction::kHelp) {
      std::cout << tessel::StartupHelp();
    } else {
      std::cout << tessel::VersionText() << "\n";
    }
    return 0;
  }
#if TESSEL_WITH_WINDOW
  // Stopped from outside, the editor leaves no half-written map and no
  // warped copy of an image behind.
  common::InstallCleanExit();
  return tessel::RunTesselWindow(argc, argv);
#else
  std::cerr << "tessel: this build has no window\n";
  return tessel::kExitUsage;
#endif
}
