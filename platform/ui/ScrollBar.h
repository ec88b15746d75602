#pragma once
// A vertical scroll bar at the right edge of a view whose content is taller than the part it
// shows: a track with a thumb whose size and place show the shown part. A click on the track
// above or below the thumb moves by the shown part's height.

#include "platform/ui/VerticalScroll.h"

#include <SDL2/SDL_rect.h>

namespace ui {

class Canvas;

class ScrollBar {
public:
    static constexpr int Width = 15;
    // The thumb's least height, so that it stays easy to see over a long content.
    static constexpr int MinimumThumb = 20;

    // The track along the right edge of the view's area.
    static SDL_Rect track(SDL_Rect const& area);
    // The thumb within the track for the scroll over a content of that height.
    static SDL_Rect thumb(SDL_Rect const& track, VerticalScroll const& scroll, int content);
    static void draw(Canvas& canvas, SDL_Rect const& track, VerticalScroll const& scroll, int content);
    // The pixels a click at y in the track moves the scroll (negative: up), 0 on the thumb.
    static int pageFor(int y, SDL_Rect const& track, VerticalScroll const& scroll, int content);
};

} // namespace ui
