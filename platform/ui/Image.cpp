#include "platform/ui/Image.h"

#include "platform/ui/Canvas.h"

namespace ui {

Image::Image(Frame const& frame, std::string const& bmpPath)
    : View(frame)
{
    if (SDL_Surface* loaded = SDL_LoadBMP(bmpPath.c_str())) {
        // Scaled blits need a pixel format without a palette.
        m_picture.reset(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0));
        SDL_FreeSurface(loaded);
    }
}

void Image::draw(Canvas& canvas)
{
    if (m_picture)
        canvas.picture(m_picture.get(), bounds());
}

} // namespace ui
