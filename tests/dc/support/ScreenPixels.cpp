/*
 * Crops the X root window to one area with an external tool and packs its raw output into one
 * integer per pixel.
 */
#include "tests/dc/support/ScreenPixels.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/Tools.h"

std::vector<std::uint32_t> screenPixels(const SDL_Rect& area)
{
    const std::string geometry =
        std::to_string(area.w) + "x" + std::to_string(area.h) + "+" + std::to_string(area.x) + "+" + std::to_string(area.y);
    const std::vector<unsigned char> rgb =
        toolOutput({"import", "-window", "root", "-crop", geometry, "+repage", "-depth", "8", "rgb:-"});
    std::vector<std::uint32_t> pixels;
    // The bytes 0x12, 0x34, 0x56 become 0x123456; an incomplete last triple is left out.
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        pixels.push_back((std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2]);
    EXPECT_EQ(pixels.size(), static_cast<std::size_t>(area.w) * static_cast<std::size_t>(area.h));
    return pixels;
}
