/*
 * Makes, shows and frees the SDL cursor of one host cursor. For a picture, the surfaces are read
 * as pixel sources, combined into one picture and handed to SDL, with system shapes as the
 * fallback. set() lends the owned cursor to the global pCurrentCursor, so destroy() has to replace
 * that pointer before freeing the cursor.
 */
#include "dc/SDL/CursorSDL.h"

#include "dc/AbstractgfxSurface.h"
#include "dc/RIP/DCPixelFormat.h"
#include "dc/SDL/CursorPicture.h"

#include <SDL.h>

SDL_Cursor* pCurrentCursor = nullptr;

namespace {

SDL_SystemCursor SystemShape(DCStandardCursorId kind)
{
    switch (kind) {
    case 2: return SDL_SYSTEM_CURSOR_IBEAM;
    case 3: return SDL_SYSTEM_CURSOR_WAIT;
    case 4: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 6: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case 7: return SDL_SYSTEM_CURSOR_SIZENESW;
    case 8: return SDL_SYSTEM_CURSOR_SIZEWE;
    case 9: return SDL_SYSTEM_CURSOR_SIZENS;
    case 11: return SDL_SYSTEM_CURSOR_SIZEALL;
    default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// The surface's pixels as read for a cursor; no pixels for a surface that is not 32-bit.
CursorSource ReadSource(AbstractgfxSurface* surface)
{
    CursorSource source;
    if (surface == nullptr)
        return source;
    unsigned int format = 0;
    long stride = 0;
    unsigned char* bits = surface->getBits(&format, &stride);
    // The source counts its stride in pixels, so the byte stride must be a multiple of 4: 128
    // bytes become 32 pixels.
    if (bits == nullptr || getBPPfromFormat(format) != 32 || stride <= 0 || stride % 4 != 0)
        return source;
    source.pixels = reinterpret_cast<const std::uint32_t*>(bits);
    source.width = surface->getWidth();
    source.height = surface->getHeight();
    source.strideInPixels = stride / 4;
    return source;
}

SDL_Cursor* ColourCursor(CursorPicture& picture, short hotX, short hotY)
{
    // The surface uses the picture's own pixel memory without copying it, so the picture must
    // outlive the surface. The finished cursor needs neither.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(picture.pixels.data(), static_cast<int>(picture.width),
                                           static_cast<int>(picture.height), 32, static_cast<int>(picture.width * 4),
                                           SDL_PIXELFORMAT_ABGR8888);
    if (surface == nullptr)
        return nullptr;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
    SDL_FreeSurface(surface);
    return cursor;
}

SDL_Cursor* PictureCursor(AbstractgfxSurface* first, AbstractgfxSurface* second, short hotX, short hotY)
{
    const CursorSource mask = ReadSource(first);
    std::optional<CursorSource> colour;
    // A second surface that cannot be read still counts as a colour source, one without pixels.
    // The build then fails and the caller falls back to the arrow, instead of reading the mask as
    // monochrome.
    if (second != nullptr)
        colour = ReadSource(second);
    std::optional<CursorPicture> picture = BuildCursorPicture(mask, colour);
    SDL_Cursor* cursor = picture ? ColourCursor(*picture, hotX, hotY) : nullptr;
    // The sources point into the surfaces' bits, so these are released only after the picture has
    // been built from them.
    if (first != nullptr)
        first->releaseBits();
    if (second != nullptr)
        second->releaseBits();
    return cursor;
}

SDL_Cursor* InvisibleCursor(short hotX, short hotY)
{
    CursorPicture clear{1, 1, {0}};
    return ColourCursor(clear, hotX, hotY);
}

} // namespace

CursorSDL::~CursorSDL() { destroy(); }

bool CursorSDL::destroy()
{
    if (m_cursor == nullptr)
        return true;
    // Without this the global would keep pointing at the cursor freed below.
    if (m_cursor == pCurrentCursor)
        pCurrentCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    SDL_FreeCursor(m_cursor);
    m_cursor = nullptr;
    return true;
}

bool CursorSDL::initialize(AbstractgfxSurface* first, AbstractgfxSurface* second, short hotX, short hotY,
                           DCStandardCursorId kind)
{
    // Frees the cursor of an earlier call; if that was the current one, the global holds an arrow
    // until set() is called again.
    destroy();
    if (kind == Invisible) {
        m_cursor = InvisibleCursor(hotX, hotY);
        if (m_cursor == nullptr)
            m_cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    } else if (kind == FromSurfaces) {
        m_cursor = PictureCursor(first, second, hotX, hotY);
        if (m_cursor == nullptr)
            m_cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    } else {
        m_cursor = SDL_CreateSystemCursor(SystemShape(kind));
    }
    return true;
}

bool CursorSDL::set()
{
    pCurrentCursor = m_cursor;
    SDL_SetCursor(m_cursor);
    return true;
}
