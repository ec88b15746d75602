#pragma once
// Files of the source tree (helper scripts, resources) by their path from the tree's root, so
// that a test finds them whatever folder it runs in: __FILE__ is relative to the build folder
// and ctest runs each program in its own source folder.

#include <string>

// The absolute path of relative (e.g. "tests/host/host.py") in the source tree.
std::string sourceTreePath(std::string const& relative);
