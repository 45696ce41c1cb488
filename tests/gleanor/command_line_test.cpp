#include "gleanor/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gleanor/messages.h"
#include "hand_made_bmp.h"
#include "tests/support/cli_call.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace gleanor {
namespace {

namespace fs = std::filesystem;

using testsupport::CliResult;

CliResult RunWith(const std::vector<std::string>& args) {
  return testsupport::CallCli(RunCommandLine, std::vector<std::string_view>(args.begin(), args.end()));
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    area_ = (temp_.Path() / "area").string();
    fs::create_directory(area_);
    testsupport::WriteText(fs::path(area_) / "mapinfo.dat", "Garmap CE\n\nbmp\n1\n1\n36\n139\n35\n140\n2\n2\n24\n");
    testsupport::WriteText(fs::path(area_) / "0.bmp", testing::HandMadeBmp(0x80));
  }
  testsupport::TempFolder temp_;
  std::string area_;
};

TEST_F(CommandLineTest, ConvertsAndPrintsThePathAndSize) {
  const std::string output = (temp_.Path() / "map1.pdb").string();
  const CliResult run = RunWith({"--folder", area_, "--output", output, "--pdb"});
  EXPECT_EQ(run.code, kExitWritten);
  EXPECT_EQ(run.out, output + ": 412 bytes\n");  // 334 + 8 + 70
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(fs::file_size(output), 412u);
}

TEST_F(CommandLineTest, ValuesMayFollowAnEqualsSign) {
  const std::string output = (temp_.Path() / "a.mbp").string();
  EXPECT_EQ(RunWith({"--output=" + output, "--folder=" + area_}).code, kExitWritten);
  EXPECT_EQ(fs::file_size(output), 326u);
}

TEST_F(CommandLineTest, RefusalPrintsTheConvertersMessageAndExitsOne) {
  const CliResult run = RunWith({"--folder", area_, "--output", (temp_.Path() / "map5.pdb").string(), "--pdb"});
  EXPECT_EQ(run.code, kExitRefused);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, std::string(text::kDatabaseName) + "\n");
  EXPECT_FALSE(fs::exists(temp_.Path() / "map5.pdb"));
}

TEST_F(CommandLineTest, WithoutPdbTheOutputMustBeAContainer) {
  const CliResult run = RunWith({"--folder", area_, "--output", (temp_.Path() / "map1.pdb").string()});
  EXPECT_EQ(run.code, kExitRefused);
  EXPECT_EQ(run.err, std::string(text::kContainerExtension) + "\n");
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, ExitTwoWithAHint) {
  const CliResult run = RunWith(GetParam().args);
  EXPECT_EQ(run.code, kExitUsage);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("gleanor --help"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Table, UsageErrors,
                         ::testing::Values(UsageCase{"NoOutput", {"--folder", "x"}},
                                           UsageCase{"NoFolder", {"--output", "x.mbp"}},
                                           UsageCase{"FolderWithoutValue", {"--output", "x.mbp", "--folder"}},
                                           UsageCase{"EmptyValue", {"--folder=", "--output", "x.mbp"}},
                                           UsageCase{"UnknownOption", {"--folder", "x", "--output", "y.mbp", "--yes"}},
                                           UsageCase{"StrayArgument", {"x", "y"}},
                                           UsageCase{"FolderTwice", {"--folder", "x", "--folder", "y", "--output", "z"}},
                                           UsageCase{"PdbWithAValue", {"--folder", "x", "--output", "z", "--pdb=1"}},
                                           UsageCase{"VersionWithAValue", {"--version=1"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, HelpGoesToStandardOutput) {
  const CliResult run = RunWith({"--help"});
  EXPECT_EQ(run.code, kExitWritten);
  EXPECT_EQ(run.out, CommandLineHelp());
  EXPECT_NE(run.out.find("--folder DIR --output FILE [--pdb]"), std::string::npos);
  EXPECT_EQ(run.err, "");
}

TEST(CommandLine, VersionIsTheAboutBoxText) {
  const CliResult run = RunWith({"--version"});
  EXPECT_EQ(run.code, kExitWritten);
  EXPECT_EQ(run.out, "Gleanor Version 1.01\n");
  EXPECT_EQ(run.err, "");
  EXPECT_NE(CommandLineHelp().find("--version"), std::string_view::npos);
}

}  // namespace
}  // namespace gleanor
