#pragma once
// The window program: called by main when no arguments are given. Kept free
// of Qt types so that main needs no Qt header.

namespace gleanor {

int RunGleanorWindow(int argc, char** argv);

}  // namespace gleanor
