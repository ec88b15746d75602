#pragma once
// A font face at one size, opened through SDL_ttf from the file fontconfig finds for its
// family. Faces are opened once and kept for the program's life; main thread only.

#include <SDL2/SDL_ttf.h>

#include <string>
#include <string_view>

namespace ui {

class Font {
public:
    // The family at size points (a point is a pixel). Throws std::runtime_error naming the
    // family when no file is found or SDL_ttf cannot open it.
    static Font& named(std::string const& family, int points);
    // "Arial" 14, the dialogs' font.
    static Font& standard();

    Font(Font const&) = delete;
    Font& operator=(Font const&) = delete;
    ~Font();

    TTF_Font* handle() const { return m_font; }
    std::string const& file() const { return m_file; }
    // The distance from one line to the next.
    int lineHeight() const;
    // The advance of the UTF-8 text in pixels.
    int width(std::string_view utf8) const;
    // The height of the text broken into lines of at most width pixels (as Canvas::wrapped
    // breaks it); 0 for no text.
    int wrappedHeight(std::string const& utf8, int width) const;

private:
    Font(std::string file, int points);

    std::string m_file;
    TTF_Font* m_font = nullptr;
};

} // namespace ui
