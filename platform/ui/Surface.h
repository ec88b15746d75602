#pragma once
// An SDL surface that frees itself.

#include <SDL2/SDL_surface.h>

#include <memory>

namespace ui {

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

} // namespace ui
