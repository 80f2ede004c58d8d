#pragma once
// Where a test program finds the build's files. Every test program is built
// into the program's output folder, so the places follow from the running
// program's own path at run time: no build folder's path is compiled in, and
// the compiler cache serves a clone of the tree in another folder.
namespace zvtest {
// The program's output folder (build/bin), without a trailing separator.
const char* BinDir();
// A path under the build folder (the output folder's parent), given
// relative to it.
const char* BuildPath(const char* relative);
} // namespace zvtest
