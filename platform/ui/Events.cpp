#include "platform/ui/Events.h"

#include "platform/ui/Window.h"
#include "platform/ui/WindowRegistry.h"

#include <optional>

namespace ui {

namespace {

// The window an event is addressed to; none for events that are not about one window.
std::optional<Uint32> windowOf(SDL_Event const& event)
{
    switch (event.type) {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTEDITING:
        return event.edit.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    default:
        return std::nullopt;
    }
}

} // namespace

bool handleEvent(SDL_Event const& event)
{
    bool consumed = false;
    if (std::optional<Uint32> const id = windowOf(event)) {
        if (std::shared_ptr<Window> const window = openWindow(*id)) {
            window->handle(event);
            consumed = true;
        } else {
            consumed = wasClosed(*id);
        }
    }
    // Also draws what other handlers of the loop changed since the last event.
    displayChangedWindows();
    return consumed;
}

} // namespace ui
