#pragma once
// What the build-time table makers share: arrays written as C++ source, and
// the file written beside its target and renamed over it, so that an
// interrupted build never leaves half a table to compile.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

namespace mapdata::tools {

template <typename Values>
void PutArray(std::ofstream& out, const Values& values, int perLine) {
  int column = 0;
  for (const auto v : values) {
    out << static_cast<unsigned long>(v) << "u,";
    if (++column == perLine) {
      out << '\n';
      column = 0;
    }
  }
  if (column != 0) out << '\n';
}

// Runs a table maker: `name OUTPUT.cpp`; body(out) writes the source.
// Returns the process's exit status.
template <typename Body>
int WriteTableSource(const char* name, int argc, char** argv, Body body) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", name);
    return 2;
  }
  try {
    const std::filesystem::path target = argv[1];
    const std::filesystem::path partial = target.string() + ".partial";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      out << "// Made by " << name << " at build time; not edited by hand.\n";
      body(out);
      out.close();
      if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", name, partial.c_str());
        return 1;
      }
    }
    std::filesystem::rename(partial, target);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }
  return 0;
}

}  // namespace mapdata::tools
