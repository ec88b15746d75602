#pragma once
// Drawing into a window's surface: filled and outlined rectangles, text and pictures, each
// clipped to a rectangle in window pixels from the top left.

#include "platform/ui/Colour.h"

#include <SDL2/SDL.h>

#include <string>

namespace ui {

class Font;

enum class Alignment { left, centre, right };

class Canvas {
public:
    explicit Canvas(SDL_Surface* surface);

    void fill(SDL_Rect const& area, Colour colour);
    // A one-pixel outline just inside the area.
    void outline(SDL_Rect const& area, Colour colour);
    // The text on one line, vertically centred in the area and aligned in it, moved scroll
    // pixels to the left; clipped to the area.
    void line(std::string const& text, Font& font, Colour colour, SDL_Rect const& area, Alignment alignment,
              int scroll = 0);
    // The text broken into lines that fit the area's width, from its top moved scroll pixels
    // up; clipped to it.
    void wrapped(std::string const& text, Font& font, Colour colour, SDL_Rect const& area, Alignment alignment,
                 int scroll = 0);
    // The picture scaled to fill the area.
    void picture(SDL_Surface* picture, SDL_Rect const& area);

private:
    void blitClipped(SDL_Surface* source, SDL_Rect place, SDL_Rect const& clip);
    Uint32 map(Colour colour) const;

    SDL_Surface* m_surface;
};

} // namespace ui
