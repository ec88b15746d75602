/*
 * Opens a font on the first request for its family and size and hands out the same object from
 * then on, through a cache without a lock. Opening the first font also starts SDL_ttf when nothing
 * else has.
 */
#include "platform/ui/Font.h"

#include "platform/ui/FontLocator.h"
#include "platform/ui/Surface.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

namespace ui {

Font& Font::named(std::string const& family, int points)
{
    // Never destroyed: faces stay valid to the program's end, whatever order statics go in.
    static auto* opened = new std::map<std::pair<std::string, int>, std::unique_ptr<Font>>();
    // This creates an empty slot first; when finding or opening the file throws, the slot stays
    // empty and the next request tries again.
    auto& slot = (*opened)[{family, points}];
    if (!slot) {
        std::string file = fontFileForFamily(family);
        if (file.empty())
            throw std::runtime_error("No font file for the family " + family);
        // The constructor is private, so std::make_unique could not call it.
        slot.reset(new Font(std::move(file), points));
    }
    return *slot;
}

Font& Font::standard()
{
    return named("Arial", 14);
}

Font::Font(std::string file, int points)
    : m_file(std::move(file))
{
    if (TTF_WasInit() == 0 && TTF_Init() != 0)
        throw std::runtime_error(std::string("SDL_ttf: ") + TTF_GetError());
    m_font = TTF_OpenFont(m_file.c_str(), points);
    if (m_font == nullptr)
        throw std::runtime_error("Cannot open the font " + m_file + ": " + TTF_GetError());
}

Font::~Font()
{
    TTF_CloseFont(m_font);
}

int Font::lineHeight() const
{
    return TTF_FontLineSkip(m_font);
}

int Font::wrappedHeight(std::string const& utf8, int width) const
{
    if (utf8.empty() || width <= 0)
        return 0;
    // Renders the whole text just to learn its height, so a call costs about as much as drawing
    // it.
    Surface rendered(TTF_RenderUTF8_Blended_Wrapped(m_font, utf8.c_str(), SDL_Color{0, 0, 0, 255}, static_cast<Uint32>(width)));
    return rendered ? rendered->h : 0;
}

int Font::width(std::string_view utf8) const
{
    if (utf8.empty())
        return 0;
    // A string_view need not end in a null character, which SDL_ttf expects.
    std::string const text(utf8);
    int w = 0;
    int h = 0;
    if (TTF_SizeUTF8(m_font, text.c_str(), &w, &h) != 0)
        return 0;
    return w;
}

} // namespace ui
