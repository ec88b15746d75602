#include "platform/pasteboard/DesktopClipboard.h"

#include <SDL2/SDL.h>

namespace {

class SdlDesktopClipboard : public DesktopClipboard {
public:
    std::string text() override
    {
        if (!SDL_HasClipboardText())
            return std::string();
        char* text = SDL_GetClipboardText();
        std::string copy(text != nullptr ? text : "");
        SDL_free(text);
        return copy;
    }

    bool setText(std::string const& text) override { return SDL_SetClipboardText(text.c_str()) == 0; }
};

} // namespace

DesktopClipboard& DesktopClipboard::sdl()
{
    // Never destroyed, like the general pasteboard that uses it.
    static SdlDesktopClipboard* clipboard = new SdlDesktopClipboard();
    return *clipboard;
}
