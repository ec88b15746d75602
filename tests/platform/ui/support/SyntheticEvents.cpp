/*
 * Builds SDL events by hand and passes them straight to ui::handleEvent on the calling thread, so
 * SDL's own event queue plays no part. The first group of functions only fills in and returns an
 * event. click, press and type build events with those functions and hand them over at once, so
 * their result tells whether the handler consumed the input.
 */
#include "tests/platform/ui/support/SyntheticEvents.h"

#include "platform/ui/Events.h"

#include <cstring>

namespace synthetic {

SDL_Event mouseButton(Uint32 window, Uint32 type, int x, int y)
{
    SDL_Event event{};
    event.button.type = type;
    event.button.timestamp = SDL_GetTicks();
    event.button.windowID = window;
    event.button.button = SDL_BUTTON_LEFT;
    // The state follows from the type: anything other than SDL_MOUSEBUTTONDOWN counts as released.
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    return event;
}

SDL_Event mouseMotion(Uint32 window, int x, int y, bool leftHeld)
{
    SDL_Event event{};
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.windowID = window;
    // In a motion event the state is a mask of the buttons held, not SDL_PRESSED or SDL_RELEASED.
    event.motion.state = leftHeld ? SDL_BUTTON_LMASK : 0;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

SDL_Event key(Uint32 window, Uint32 type, SDL_Keycode sym, Uint16 modifiers)
{
    SDL_Event event{};
    event.key.type = type;
    event.key.windowID = window;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    // The scancode is looked up from the current keyboard layout, so it can differ between layouts
    // while sym stays the same.
    event.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    event.key.keysym.mod = modifiers;
    return event;
}

SDL_Event text(Uint32 window, std::string const& utf8)
{
    SDL_Event event{};
    event.text.type = SDL_TEXTINPUT;
    event.text.windowID = window;
    // The field is 32 bytes long, so at most 31 bytes of text are taken. The cut counts bytes, not
    // characters; longer text needs several events.
    std::strncpy(event.text.text, utf8.c_str(), sizeof event.text.text - 1);
    return event;
}

SDL_Event windowEvent(Uint32 window, Uint8 what)
{
    SDL_Event event{};
    event.window.type = SDL_WINDOWEVENT;
    event.window.windowID = window;
    event.window.event = what;
    return event;
}

SDL_Event wheel(Uint32 window, int x, int y, int steps)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = window;
    event.wheel.y = steps;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    event.wheel.mouseX = x;
    event.wheel.mouseY = y;
    return event;
}

bool click(Uint32 window, int x, int y)
{
    // Both results are stored before they are combined: writing the calls into one && would skip
    // the release whenever the press was not consumed.
    bool const down = ui::handleEvent(mouseButton(window, SDL_MOUSEBUTTONDOWN, x, y));
    bool const up = ui::handleEvent(mouseButton(window, SDL_MOUSEBUTTONUP, x, y));
    return down && up;
}

bool press(Uint32 window, SDL_Keycode sym, Uint16 modifiers)
{
    // As in click, the key goes up even if nobody consumed its going down. The release carries the
    // same modifiers.
    bool const down = ui::handleEvent(key(window, SDL_KEYDOWN, sym, modifiers));
    bool const up = ui::handleEvent(key(window, SDL_KEYUP, sym, modifiers));
    return down && up;
}

bool type(Uint32 window, std::string const& utf8)
{
    return ui::handleEvent(text(window, utf8));
}

} // namespace synthetic
