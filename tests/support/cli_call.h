#pragma once
// A command of one of the command-line programs (tessel-cli's RunExport,
// RunInfo, …, Gleanor's RunCommandLine) called in the test's own process as
// its main calls it, with what it prints kept.

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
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

// A program as installed, run as a process of its own through the shell:
// its exit status and what it printed on stdout and stderr together (in
// out). The arguments are shell text, quoted by the caller.
inline CliResult RunProgram(const std::filesystem::path& program, const std::string& args) {
  const std::string command = "'" + program.string() + "' " + args + " 2>&1";
  CliResult r{-1, {}, {}};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  const int status = ::pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace testsupport
