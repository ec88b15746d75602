/*
 * Draws straight into an SDL surface that the canvas borrows and does not free. Text is first
 * rendered by SDL_ttf into a temporary surface, placed by alignment and scroll, and then copied
 * through blitClipped(), which narrows the clip for that one copy and puts the old one back. Empty
 * text, or text that fails to render, draws nothing.
 */
#include "platform/ui/Canvas.h"

#include "platform/ui/Font.h"
#include "platform/ui/Surface.h"

#include <SDL2/SDL_ttf.h>

namespace ui {

namespace {

// Text wider than the area may start left of it: text 140 wide, centred in an area at x 10 and 100
// wide, starts at 10 + (100 - 140) / 2 = -10, and the clip then cuts both ends.
int alignedX(SDL_Rect const& area, int width, Alignment alignment)
{
    switch (alignment) {
    case Alignment::centre:
        return area.x + (area.w - width) / 2;
    case Alignment::right:
        return area.x + area.w - width;
    case Alignment::left:
        break;
    }
    return area.x;
}

SDL_Color sdlColour(Colour colour)
{
    return SDL_Color{colour.r, colour.g, colour.b, 255};
}

} // namespace

Canvas::Canvas(SDL_Surface* surface)
    : m_surface(surface)
{
}

Uint32 Canvas::map(Colour colour) const
{
    return SDL_MapRGB(m_surface->format, colour.r, colour.g, colour.b);
}

void Canvas::fill(SDL_Rect const& area, Colour colour)
{
    SDL_FillRect(m_surface, &area, map(colour));
}

void Canvas::outline(SDL_Rect const& area, Colour colour)
{
    if (area.w <= 0 || area.h <= 0)
        return;
    // The far edges lie one pixel inside x + w and y + h: an area at x 10, 20 wide, covers columns
    // 10 to 29.
    SDL_Rect const edges[] = {
        {area.x, area.y, area.w, 1},
        {area.x, area.y + area.h - 1, area.w, 1},
        {area.x, area.y, 1, area.h},
        {area.x + area.w - 1, area.y, 1, area.h},
    };
    SDL_FillRects(m_surface, edges, 4, map(colour));
}

void Canvas::blitClipped(SDL_Surface* source, SDL_Rect place, SDL_Rect const& clip)
{
    // The area's clip within the one in force (the view's bounds), so no text leaves its view.
    SDL_Rect saved;
    SDL_GetClipRect(m_surface, &saved);
    SDL_Rect effective;
    // Nothing would be visible; the surface's clip is still untouched here, so there is nothing to
    // restore.
    if (!SDL_IntersectRect(&clip, &saved, &effective))
        return;
    SDL_SetClipRect(m_surface, &effective);
    SDL_BlitSurface(source, nullptr, m_surface, &place);
    SDL_SetClipRect(m_surface, &saved);
}

void Canvas::line(std::string const& text, Font& font, Colour colour, SDL_Rect const& area, Alignment alignment,
                  int scroll)
{
    if (text.empty())
        return;
    Surface rendered(TTF_RenderUTF8_Blended(font.handle(), text.c_str(), sdlColour(colour)));
    if (!rendered)
        return;
    SDL_Rect const place{alignedX(area, rendered->w, alignment) - scroll, area.y + (area.h - rendered->h) / 2, rendered->w,
                         rendered->h};
    blitClipped(rendered.get(), place, area);
}

void Canvas::wrapped(std::string const& text, Font& font, Colour colour, SDL_Rect const& area, Alignment alignment,
                     int scroll)
{
    if (text.empty() || area.w <= 0)
        return;
    // Indexed by the value of Alignment, so the order must stay that of the enumeration.
    static constexpr int wrapAlign[] = {TTF_WRAPPED_ALIGN_LEFT, TTF_WRAPPED_ALIGN_CENTER, TTF_WRAPPED_ALIGN_RIGHT};
    // This setting stays on the font, which other callers may share, so it is made anew for each
    // text. It aligns the lines with one another; alignedX() then places the whole block.
    TTF_SetFontWrappedAlign(font.handle(), wrapAlign[static_cast<int>(alignment)]);
    Surface rendered(TTF_RenderUTF8_Blended_Wrapped(font.handle(), text.c_str(), sdlColour(colour),
                                                    static_cast<Uint32>(area.w)));
    if (!rendered)
        return;
    SDL_Rect const place{alignedX(area, rendered->w, alignment), area.y - scroll, rendered->w, rendered->h};
    blitClipped(rendered.get(), place, area);
}

void Canvas::picture(SDL_Surface* picture, SDL_Rect const& area)
{
    // SDL_BlitScaled writes the clipped rectangle back into its destination argument, hence the
    // copy.
    SDL_Rect place = area;
    SDL_BlitScaled(picture, nullptr, m_surface, &place);
}

} // namespace ui
