#pragma once
// Finds the font file for a family name through fontconfig, which substitutes a
// metric-compatible family where the named one is not installed ("Arial" gives Liberation
// Sans on Debian).

#include <string>

namespace ui {

// The path of the regular face that fontconfig matches to the family; empty when it matches
// no file at all.
std::string fontFileForFamily(std::string const& family);

} // namespace ui
