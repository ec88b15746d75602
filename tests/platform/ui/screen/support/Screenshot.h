#pragma once
// Screenshots of an X display taken with ImageMagick's import and read back through convert,
// and the checks that compare a window's picture with the places of its controls.

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

class Screenshot {
public:
    // The area of the screen (the window's place) saved as a PNG file at pngPath, read back
    // pixel by pixel from that file.
    static Screenshot take(SDL_Rect const& area, std::string const& pngPath);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // 0xRRGGBB of the pixel.
    std::uint32_t at(int x, int y) const;

    // The pixels outside every one of the rectangles that are not the colour, as "x,y"
    // texts (at most a few, for the failure message).
    std::vector<std::string> strayPixelsOutside(std::vector<SDL_Rect> const& rectangles, std::uint32_t colour) const;
    // How many pixels of the rectangle are not the colour.
    int pixelsNotOf(SDL_Rect const& rectangle, std::uint32_t colour) const;
    // True when the rectangle's one-pixel edge is wholly the colour.
    bool edgeIs(SDL_Rect const& rectangle, std::uint32_t colour) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<unsigned char> m_rgb;
};

// Handles every event SDL has queued, through ui::handleEvent, until none has come for a
// short while: the window then shows what it drew.
void settle();
// The window's area on the screen.
SDL_Rect screenArea(SDL_Window* window);
// Where screenshots go: a folder of the build tree.
std::string screenshotPath(std::string const& name);
