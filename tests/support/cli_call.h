#pragma once
// A command of one of the command-line programs (tessel-cli's RunExport,
// RunInfo, …, Gleanor's RunCommandLine) called in the test's own process as
// its main calls it, with what it prints kept.

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct CliResult {
  int code = -1;  // the exit status main would return
  std::string out;
  std::string err;
};

template <typename Command, typename Args>
CliResult CallCli(Command&& command, const Args& args) {
  std::ostringstream out, err;
  const int code = std::forward<Command>(command)(args, out, err);
  return {code, out.str(), err.str()};
}

// The arguments as tessel-cli's commands take them, also written in place:
// CallCli(RunInfo, {"map.mbp", "--json"}).
template <typename Command>
CliResult CallCli(Command&& command, const std::vector<std::string>& args) {
  return CallCli<Command, std::vector<std::string>>(std::forward<Command>(command), args);
}

}  // namespace testsupport
