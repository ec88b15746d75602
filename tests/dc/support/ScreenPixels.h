#pragma once
// The X screen's pixels, taken with ImageMagick's import, for the tests under Xvfb.

#include <SDL.h>

#include <cstdint>
#include <vector>

// The root window's pixels in the area, as 0xRRGGBB, row by row; a test failure when import
// gives another number of them.
std::vector<std::uint32_t> screenPixels(const SDL_Rect& area);
