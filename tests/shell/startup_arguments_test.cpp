/*
 * Tests two readings of the command line. ParseStartupArguments is strict: it yields an action,
 * perhaps a file, and an error text for input it rejects. InformationRequest just looks for a help
 * or version option and passes over arguments it does not know. Both treat "--" as the end of the
 * options.
 */
#include "tessel/shell/startup_arguments.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessel {
namespace {

struct ParseCase {
  const char* name;
  // The views point into string literals, which outlive the test cases.
  std::vector<std::string_view> args;
  StartupAction action;
  std::optional<std::string> file;
};

class ParseStartupArgumentsTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseStartupArgumentsTest, Parses) {
  const ParseCase& c = GetParam();
  const StartupRequest request = ParseStartupArguments(c.args);
  EXPECT_EQ(request.action, c.action);
  EXPECT_EQ(request.file, c.file);
  // The error text must be filled for kUsageError and empty for every other action, so the table
  // needs no column for it.
  EXPECT_EQ(request.error.empty(), c.action != StartupAction::kUsageError) << request.error;
}

// The "--" itself is never the file: {"--", "-odd.mbp"} runs with "-odd.mbp", while "-odd.mbp"
// alone is taken for an unknown option. A lone "-" counts as a file name, but an empty name is an
// error, as is a second file.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ParseStartupArgumentsTest,
    testing::Values(ParseCase{"nothing", {}, StartupAction::kRun, std::nullopt},
                    ParseCase{"file", {"map.mbp"}, StartupAction::kRun, "map.mbp"},
                    ParseCase{"japanese_file", {"/地図/関東.mbp"}, StartupAction::kRun, "/地図/関東.mbp"},
                    ParseCase{"dash_file_after_end", {"--", "-odd.mbp"}, StartupAction::kRun, "-odd.mbp"},
                    ParseCase{"help_after_end_is_a_file", {"--", "--help"}, StartupAction::kRun, "--help"},
                    ParseCase{"lone_dash_is_a_file", {"-"}, StartupAction::kRun, "-"},
                    ParseCase{"help", {"--help"}, StartupAction::kHelp, std::nullopt},
                    ParseCase{"short_help", {"-h"}, StartupAction::kHelp, std::nullopt},
                    ParseCase{"version", {"--version"}, StartupAction::kVersion, std::nullopt},
                    ParseCase{"unknown_option", {"--bogus"}, StartupAction::kUsageError, std::nullopt},
                    ParseCase{"dash_file_without_end", {"-odd.mbp"}, StartupAction::kUsageError, std::nullopt},
                    ParseCase{"two_files", {"a.mbp", "b.mbp"}, StartupAction::kUsageError, std::nullopt},
                    ParseCase{"empty_name", {""}, StartupAction::kUsageError, std::nullopt}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

struct InformationCase {
  const char* name;
  std::vector<std::string_view> args;
  // Holds nullopt when the arguments ask for neither help nor version.
  std::optional<StartupAction> expected;
};

class InformationRequestTest : public testing::TestWithParam<InformationCase> {};

TEST_P(InformationRequestTest, FindsHelpAndVersionAmongTheWindowSystemsOptions) {
  const InformationCase& c = GetParam();
  EXPECT_EQ(InformationRequest(c.args), c.expected);
}

// In "behind_qt_options" the scan goes past "-platform" and its value "xcb" to reach "--version".
// With both options present the earlier one wins, and "--help" after "--" no longer counts.
INSTANTIATE_TEST_SUITE_P(
    Arguments, InformationRequestTest,
    testing::Values(InformationCase{"none", {}, std::nullopt},
                    InformationCase{"file", {"map.mbp"}, std::nullopt},
                    InformationCase{"behind_qt_options", {"-platform", "xcb", "--version"}, StartupAction::kVersion},
                    InformationCase{"first_decides", {"--help", "--version"}, StartupAction::kHelp},
                    InformationCase{"after_end", {"--", "--help"}, std::nullopt}),
    [](const testing::TestParamInfo<InformationCase>& info) { return std::string(info.param.name); });

TEST(StartupTextsTest, VersionAndHelp) {
  EXPECT_EQ(VersionText(), "Tessel Version 0.52");
  // Compares just the start, so the rest of the help can change without touching this test.
  EXPECT_TRUE(StartupHelp().starts_with("Usage: tessel [FILE]"));
}

}  // namespace
}  // namespace tessel
