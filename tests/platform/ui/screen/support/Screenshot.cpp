/*
 * Captures a part of the X screen into a PNG file and turns that file into raw RGB bytes, on which
 * the pixel checks work. The checks take rectangles relative to the captured area and read through
 * at(), which does no range checking, so rectangles given to pixelsNotOf and edgeIs must lie
 * inside the picture. A test calls settle() before take(), or the screen may not yet show the
 * window.
 */
#include "tests/platform/ui/screen/support/Screenshot.h"

#include "platform/ui/Events.h"
#include "tests/platform/ui/support/EventPolling.h"
#include "tests/support/Tools.h"

#include <gtest/gtest.h>

#include <filesystem>

Screenshot Screenshot::take(SDL_Rect const& area, std::string const& pngPath)
{
    // X geometry, for example "400x130+312+319".
    std::string const geometry = std::to_string(area.w) + "x" + std::to_string(area.h) + "+" + std::to_string(area.x) +
                                 "+" + std::to_string(area.y);
    toolOutput({"import", "-window", "root", "-crop", geometry, "+repage", pngPath});
    Screenshot shot;
    // Three bytes per pixel, row by row, with no header.
    shot.m_rgb = toolOutput({"convert", pngPath, "-depth", "8", "rgb:-"});
    shot.m_width = area.w;
    shot.m_height = area.h;
    EXPECT_EQ(shot.m_rgb.size(), static_cast<size_t>(area.w) * area.h * 3) << pngPath;
    // After a failed or short capture this pads with zeros, so that the checks report wrong pixels
    // and do not read past the end.
    shot.m_rgb.resize(static_cast<size_t>(area.w) * area.h * 3);
    return shot;
}

std::uint32_t Screenshot::at(int x, int y) const
{
    // In a picture 400 wide, pixel 2, 1 starts at (400 + 2) * 3 = 1206.
    size_t const i = (static_cast<size_t>(y) * m_width + x) * 3;
    return (std::uint32_t{m_rgb[i]} << 16) | (std::uint32_t{m_rgb[i + 1]} << 8) | m_rgb[i + 2];
}

std::vector<std::string> Screenshot::strayPixelsOutside(std::vector<SDL_Rect> const& rectangles,
                                                        std::uint32_t colour) const
{
    std::vector<std::string> stray;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            SDL_Point const point{x, y};
            bool inside = false;
            for (auto const& rectangle : rectangles)
                inside = inside || SDL_PointInRect(&point, &rectangle);
            // The list stops at five, so an empty result still means that no pixel was stray.
            if (!inside && at(x, y) != colour && stray.size() < 5)
                stray.push_back(std::to_string(x) + "," + std::to_string(y));
        }
    }
    return stray;
}

int Screenshot::pixelsNotOf(SDL_Rect const& rectangle, std::uint32_t colour) const
{
    int count = 0;
    for (int y = rectangle.y; y < rectangle.y + rectangle.h; ++y)
        for (int x = rectangle.x; x < rectangle.x + rectangle.w; ++x)
            count += at(x, y) != colour;
    return count;
}

bool Screenshot::edgeIs(SDL_Rect const& r, std::uint32_t colour) const
{
    for (int x = r.x; x < r.x + r.w; ++x)
        if (at(x, r.y) != colour || at(x, r.y + r.h - 1) != colour)
            return false;
    for (int y = r.y; y < r.y + r.h; ++y)
        if (at(r.x, y) != colour || at(r.x + r.w - 1, y) != colour)
            return false;
    return true;
}

void settle()
{
    SDL_Event event;
    // Each event starts a new wait, so this returns only after a quiet spell.
    while (nextEvent(event, 200))
        ui::handleEvent(event);
}

SDL_Rect screenArea(SDL_Window* window)
{
    SDL_Rect area{};
    SDL_GetWindowPosition(window, &area.x, &area.y);
    SDL_GetWindowSize(window, &area.w, &area.h);
    return area;
}

std::string screenshotPath(std::string const& name)
{
    // An existing folder is no error here.
    std::filesystem::create_directories(SCREENSHOT_DIR);
    return std::string(SCREENSHOT_DIR) + "/" + name;
}
