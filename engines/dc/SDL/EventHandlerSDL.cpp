/*
 * Turns SDL's key, text, mouse and window events into input for the current target. Each handler
 * fetches the target afresh and drops the event when there is none. State links the handlers: a
 * text-editing event makes the key path withhold the composition's keys, the last position sent
 * decides whether a click needs a move first, and the event source set by display component events
 * silences loose-window reports.
 */
#include "dc/SDL/EventHandlerSDL.h"

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "dc/DCObjectFactory.h"
#include "dc/RootWin.h"
#include "dc/SDL/HostKeyTables.h"
#include "dc/SDL/InputTarget.h"
#include "dc/SDL/MenuPopup.h"
#include "dc/SDL/WindowEventRoutes.h"
#include "dc/SessionData.h"

int EventHandlerSDL::sm_mac = 0;
bool EventHandlerSDL::sm_inTextEditing = false;
std::wstring EventHandlerSDL::sm_clientIME_LastText;
bool EventHandlerSDL::sm_bBlockBackspaceIfNextKey = false;

namespace {

constexpr int kPointerMove = 0x0001;
constexpr int kPointerWheel = 0x0800;
// Buttons other than left, middle and right go as a left release.
constexpr int kOtherButton = 0x0004;

// The keys an input method's composition owns while it is in progress.
bool compositionOwns(SDL_Scancode scancode)
{
    switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_BACKSPACE:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_KP_DIVIDE:
    case SDL_SCANCODE_KP_MULTIPLY:
    case SDL_SCANCODE_KP_MINUS:
    case SDL_SCANCODE_KP_ENTER:
        return true;
    default:
        return false;
    }
}

bool isExtendedKey(SDL_Keycode key)
{
    // Keys in this list are sent with kExtended added to their flags.
    switch (key) {
    case SDLK_INSERT:
    case SDLK_HOME:
    case SDLK_PAGEUP:
    case SDLK_END:
    case SDLK_PAGEDOWN:
    case SDLK_RIGHT:
    case SDLK_LEFT:
    case SDLK_DOWN:
    case SDLK_UP:
    case SDLK_KP_DIVIDE:
    case SDLK_KP_ENTER:
    case SDLK_DELETE:
        return true;
    default:
        return false;
    }
}

// The keys whose release ends a composition.
bool releaseEndsComposition(SDL_Keycode key)
{
    return key == SDLK_TAB || key == SDLK_RETURN || key == SDLK_ESCAPE || key == SDLK_HOME || key == SDLK_LEFT ||
           key == SDLK_UP;
}

// The text of a text event, read no further than its field even without a terminator.
template <std::size_t N>
std::string eventText(const char (&text)[N])
{
    return std::string(text, strnlen(text, N));
}

// The press and release flags of one mouse button.
struct ButtonFlags {
    int down;
    int up;
};

} // namespace

void EventHandlerSDL::Initialize() { sm_mac = 1; }

void EventHandlerSDL::SDLKeyEvent(SDL_Event event)
{
    const InputTarget target = InputTarget::current();
    if (!target)
        return;
    SessionData* session = target.session();
    // The menu chord opens the client's menu of loose windows; in a framed session the host's
    // desktop has no such menu, and the chord is the host's.
    const bool menus = IsLooseWindows(session->getSessionId());
    switch (event.type) {
    case SDL_TEXTEDITING:
        sm_inTextEditing = true;
        ClientIME_TextChanged(eventText(event.edit.text).c_str());
        return;
    case SDL_TEXTINPUT: {
        // Text events carry no modifiers of their own, so the session's tracked ones are used.
        const int tracked = session->getKeymod();
        const std::string utf8 = eventText(event.text.text);
        wchar_t text[SDL_TEXTINPUTEVENT_TEXT_SIZE] = {};
        const std::size_t count = UTF8_to_wchar(utf8.c_str(), text);
        // A single character up to 0x7F that has a table entry goes as a key pair when a
        // kControlAltCommand modifier is tracked; the range test must come before the table is
        // indexed. Other text goes through the input method path.
        if (menus && count == 1 && text[0] == L' ' && MenuPopupChordModifiers(tracked)) {
            // The text of the menu chord's Space: the popup has taken the key.
        } else if (count == 1 && text[0] >= 0 && text[0] <= 0x7F &&
                   singleCharacterKeys[static_cast<std::size_t>(text[0])] != 0 &&
                   (tracked & kControlAltCommand) != 0) {
            target.sendKeyPair(singleCharacterKeys[static_cast<std::size_t>(text[0])], 0);
        } else {
            // Taken once, so that a Control press sent before the text is matched by a release
            // after it.
            const bool framedByControl = (tracked & KMOD_ALT) != 0;
            if (framedByControl)
                target.sendKey(kControlKey, 0, true);
            ClientIME_TextChanged(utf8.c_str());
            if (framedByControl)
                target.sendKey(kControlKey, InputTarget::kReleased, true);
        }
        // Reached from all three branches, also when the Space of the menu chord was dropped.
        ClientIME_ResetText();
        return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        break;
    default:
        return;
    }

    const SDL_Keysym key = event.key.keysym;
    // Applies to press and release alike, and leaves before the modifier steps below.
    if (sm_inTextEditing && compositionOwns(key.scancode))
        return;
    VerifyModifierKeyStates(event, session, target.component());
    // Only the press opens the popup; the release of the same key takes the ordinary path.
    if (menus && event.type == SDL_KEYDOWN && IsMenuPopupChord(key)) {
        nativeOpenMenuPopup();
    } else {
        long flags = 0;
        bool keypad = false;
        const long code = GetHostKeyCode(key.scancode, key.mod, flags, keypad);
        // With code 0 nothing is sent, but the composition and modifier steps below still run.
        if (code != 0) {
            if (event.type == SDL_KEYUP)
                flags |= InputTarget::kReleased;
            // Keypad characters arrive as text input.
            if (keypad && key.scancode != SDL_SCANCODE_KP_ENTER)
                return;
            if (isExtendedKey(key.sym))
                flags |= InputTarget::kExtended;
            target.sendKey(code, static_cast<unsigned char>(flags), true);
        }
    }
    if (event.type == SDL_KEYUP && releaseEndsComposition(key.sym))
        ClientIME_ResetText();
    // Runs after the key was sent, while VerifyModifierKeyStates runs before it, so the order
    // around the send matters.
    UpdateModifierKeyStates(event, session);
}

void EventHandlerSDL::SDLMouseEvent(SDL_Event event)
{
    const InputTarget target = InputTarget::current();
    if (!target)
        return;
    SessionData* session = target.session();
    const bool loose = IsLooseWindows(session->getSessionId());
    // Positions go as SDL gives them, in points; loose windows report the global position.
    const auto position = [loose](int x, int y) {
        // Overwrites the event's coordinates with the pointer's position at the time of handling,
        // which can be later than the event.
        if (loose)
            SDL_GetGlobalMouseState(&x, &y);
        return DCPoint{x, y};
    };
    switch (event.type) {
    case SDL_MOUSEMOTION: {
        const DCPoint at = position(event.motion.x, event.motion.y);
        target.sendPointer(at.x, at.y, kPointerMove);
        session->setLastMousePosSentToHost(static_cast<int>(at.x), static_cast<int>(at.y));
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        ClientIME_ResetText();
        const DCPoint at = position(event.button.x, event.button.y);
        const DCPoint last = session->getLastMousePosSentToHost();
        // The host gets a move before a click at a new place: after a last position of 100,50 a
        // click at 120,50 sends a move and then the button, while a click at 100,50 sends the
        // button alone.
        if (at.x != last.x || at.y != last.y) {
            target.sendPointer(at.x, at.y, kPointerMove);
            session->setLastMousePosSentToHost(static_cast<int>(at.x), static_cast<int>(at.y));
        }
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        ButtonFlags flags{};
        switch (event.button.button) {
        case SDL_BUTTON_LEFT:
            flags = {0x0002, 0x0004};
            break;
        case SDL_BUTTON_MIDDLE:
            flags = {0x0020, 0x0040};
            break;
        case SDL_BUTTON_RIGHT:
            flags = {0x0008, 0x0010};
            break;
        default:
            // Press and release send the same flag here, and neither reaches the capture call
            // below.
            target.sendPointer(at.x, at.y, kOtherButton);
            return;
        }
        // Capture keeps motion and the release coming to the program when a drag leaves the
        // window.
        if (loose)
            SDL_CaptureMouse(down ? SDL_TRUE : SDL_FALSE);
        target.sendPointer(at.x, at.y, down ? flags.down : flags.up);
        return;
    }
    case SDL_MOUSEWHEEL: {
        // The step count fills the high 16 bits above the wheel flag: 1 gives 0x00010800 and -1
        // gives 0xFFFF0800. The unsigned type keeps the shift of a negative count well defined.
        const auto steps = static_cast<std::uint32_t>(event.wheel.y);
        target.sendPointer(0, 0, static_cast<int>(steps << 16 | kPointerWheel));
        return;
    }
    default:
        return;
    }
}

void EventHandlerSDL::SDLWindowEvent(SDL_Event event)
{
    const InputTarget target = InputTarget::current();
    if (!target)
        return;
    SessionData* session = target.session();
    SDL_Window* window = SDL_GetWindowFromID(event.window.windowID);
    const Uint8 kind = event.window.event;
    // Handled before the event source test, so exposed windows are refreshed in framed sessions
    // and during the client's own window operations too.
    if (kind == SDL_WINDOWEVENT_SHOWN || kind == SDL_WINDOWEVENT_EXPOSED) {
        refreshExposedWindow(*session, window, event.window);
        return;
    }
    // The client's own window operations cause events the host must not hear of.
    if (session->getEventSource() != 0 || !IsLooseWindows(session->getSessionId()) || window == nullptr)
        return;
    reportLooseWindowEvent(target, window, kind);
}

void EventHandlerSDL::SDLDisplayComponentEvent(SDL_Event event)
{
    const InputTarget target = InputTarget::current();
    if (!target)
        return;
    // Code 1 starts the span in which SDLWindowEvent reports no loose-window events and code 0
    // ends it; other codes change nothing.
    if (event.user.code == 1)
        target.session()->setEventSource(1);
    else if (event.user.code == 0)
        target.session()->setEventSource(0);
}
