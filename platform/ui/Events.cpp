#include "platform/ui/Events.h"

#include "platform/ui/SwallowedReleases.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowRegistry.h"

#include <optional>
#include <vector>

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

// The pointer on another window while a popup is shown belongs to the popup, as a menu holds it:
// moves and the wheel reach nobody, and a press is a click outside the popup, which cancels it
// (the press and its release are the popup's). The popup's own hold on the pointer (SDL's
// capture) brings it the presses elsewhere on the screen, but SDL 2's X11 driver drops a hold
// taken while the pointer is outside the popup, so the program's other windows are guarded here
// as well. True when the event was the popup's.
bool heldByPopup(SDL_Event const& event)
{
    if (event.type != SDL_MOUSEMOTION && event.type != SDL_MOUSEBUTTONDOWN && event.type != SDL_MOUSEWHEEL)
        return false;
    std::vector<std::shared_ptr<Window>> const popups = shownPopups();
    std::optional<Uint32> const id = windowOf(event);
    for (std::shared_ptr<Window> const& popup : popups)
        if (id && popup->id() == *id)
            return false;
    if (popups.empty())
        return false;
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        for (std::shared_ptr<Window> const& popup : popups)
            popup->cancel();
        swallowReleases({}, buttonBit(event.button.button));
    }
    return true;
}

} // namespace

bool handleEvent(SDL_Event const& event)
{
    // A release whose press went to a window that is gone or hidden is dropped.
    bool consumed = takeSwallowedRelease(event) || heldByPopup(event);
    std::optional<Uint32> const id = consumed ? std::nullopt : windowOf(event);
    if (id) {
        if (std::shared_ptr<Window> const window = openWindow(*id)) {
            consumed = window->handle(event);
        } else {
            consumed = wasClosed(*id);
        }
    }
    // Also draws what other handlers of the loop changed since the last event.
    displayChangedWindows();
    return consumed;
}

} // namespace ui
