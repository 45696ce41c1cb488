#pragma once
// tessel [FILE], tessel --help, tessel --version. The two questions are
// answered before the window system starts, so they work without a display;
// the file is looked for only in what the window system leaves of the
// arguments once it has taken out its own options ("-platform", "-style" …).

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessel {

inline constexpr int kExitUsage = 2;

enum class StartupAction { kRun, kHelp, kVersion, kUsageError };

struct StartupRequest {
  StartupAction action = StartupAction::kRun;
  std::optional<std::string> file;  // as given; kRun only
  std::string error;                // kUsageError only
};

// kHelp or kVersion when an argument before "--" is "--help", "-h" or
// "--version" (the first of them decides), else nothing. args come after the
// program's name.
std::optional<StartupAction> InformationRequest(std::span<const std::string_view> args);

// The arguments left by the window system: at most one file, which may follow
// "--" when its name starts with "-".
StartupRequest ParseStartupArguments(std::span<const std::string_view> args);

std::string_view StartupHelp();
// "Tessel Version 0.52".
std::string VersionText();

}  // namespace tessel
