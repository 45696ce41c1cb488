// tessel-cli: the editor's batch work without a window.

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;

void PrintUsage(std::FILE* to) {
  std::fputs(
      "Usage: tessel-cli COMMAND [OPTIONS]\n"
      "\n"
      "Prepares raster maps for Orvanta2 without opening a window.\n"
      "\n"
      "Options:\n"
      "  -h, --help     show this help and exit\n"
      "  --version      show the version and exit\n",
      to);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  const std::string_view command = argv[1];
  if (command == "-h" || command == "--help" || command == "help") {
    PrintUsage(stdout);
    return kExitOk;
  }
  if (command == "--version") {
    std::puts("tessel-cli 1.0");
    return kExitOk;
  }
  std::fprintf(stderr, "tessel-cli: unknown command '%s'\nTry 'tessel-cli --help'.\n", argv[1]);
  return kExitUsage;
}
