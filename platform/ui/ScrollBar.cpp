/*
 * Works out a scroll bar's geometry from the track, the scroll offset and the content height, and
 * holds no state of its own. Drawing and click handling both go through thumb, so what is painted
 * and what a click hits agree.
 */
#include "platform/ui/ScrollBar.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Colour.h"

#include <algorithm>

namespace ui {

namespace {

constexpr Colour trackColour{230, 230, 230};
constexpr Colour thumbColour{150, 150, 150};

} // namespace

SDL_Rect ScrollBar::track(SDL_Rect const& area)
{
    return SDL_Rect{area.x + area.w - Width, area.y, Width, area.h};
}

SDL_Rect ScrollBar::thumb(SDL_Rect const& track, VerticalScroll const& scroll, int content)
{
    // Content that fits fills the track; past this point content exceeds a positive track height,
    // so neither division below is by zero.
    if (content <= track.h || track.h <= 0)
        return SDL_Rect{track.x, track.y, track.w, track.h};
    // The inner min keeps clamp's lower bound within its upper one on tracks under 20 pixels.
    int const height = std::clamp(static_cast<int>(static_cast<long long>(track.h) * track.h / content),
                                  std::min(MinimumThumb, track.h), track.h);
    int const overhang = content - track.h;
    // Track 200, content 800, offset 300: height 50, overhang 600, top 150 * 300 / 600 = 75.
    int const top = static_cast<int>(static_cast<long long>(track.h - height) * scroll.offset() / overhang);
    return SDL_Rect{track.x + 2, track.y + top, track.w - 4, height};
}

void ScrollBar::draw(Canvas& canvas, SDL_Rect const& track, VerticalScroll const& scroll, int content)
{
    canvas.fill(track, trackColour);
    canvas.fill(thumb(track, scroll, content), thumbColour);
}

int ScrollBar::pageFor(int y, SDL_Rect const& track, VerticalScroll const& scroll, int content)
{
    SDL_Rect const shown = thumb(track, scroll, content);
    if (y < shown.y)
        return -track.h;
    if (y >= shown.y + shown.h)
        return track.h;
    return 0;
}

} // namespace ui
