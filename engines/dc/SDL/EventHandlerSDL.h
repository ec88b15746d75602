#pragma once
// Turns the SDL events of the main loop into display-component requests to the host: keys with
// host key codes, typed and composed text, pointer moves, buttons and wheel steps, and the
// window requests that follow from the user's actions on loose windows. It also routes the
// exposure of a window to the refresh of its view and keeps the session's event-source flag.
// Static operations and static state only; main thread only. Every handler applies its event
// to the current event session and returns at once when there is none.

#include <SDL2/SDL_events.h>

#include <cstddef>
#include <string>

class DisplayClient;
class SessionData;

class EventHandlerSDL {
public:
    EventHandlerSDL() = delete;

    // Called once before the main loop starts.
    static void Initialize();

    // Key down, key up, text editing and text input.
    static void SDLKeyEvent(SDL_Event event);
    // Motion, button down and up, wheel.
    static void SDLMouseEvent(SDL_Event event);
    static void SDLWindowEvent(SDL_Event event);
    // The user event the presentation layer pushes around its own window operations: code 1 sets
    // the session's event-source flag, code 0 clears it.
    static void SDLDisplayComponentEvent(SDL_Event event);

    // The host key code of an SDL scan code with the key event's own modifier bits; 0 when the
    // key is not sent as a key. Adds the extended flag (0x01) for the right-hand Control, Alt and
    // Command keys and sets keypad for the keypad's keys.
    static long GetHostKeyCode(int scancode, int keymod, long& flags, bool& keypad);

    // Before each key event: releases on the host the modifiers whose release the client missed.
    static void VerifyModifierKeyStates(SDL_Event event, SessionData* session, DisplayClient* component);
    // After each key event: the tracked state follows the modifier keys' presses and releases.
    static void UpdateModifierKeyStates(SDL_Event event, SessionData* session);

    // Sends the difference between the composition text last sent and utf8 (Backspaces for what
    // was removed, then the new characters).
    static void ClientIME_TextChanged(const char* utf8);
    // Ends the system's composition when no text event is waiting, and returns to idle.
    static void ClientIME_ResetText();
    // False with code set to the input-method key code of c when c is at most 0x7F and has one;
    // true (send c as a character) otherwise.
    static bool ClientIME_SendAsUnicode(wchar_t c, long& code);
    // Decodes zero-terminated UTF-8 into code points and returns their number; with out null it
    // only counts. No terminator is written.
    static std::size_t UTF8_to_wchar(const char* utf8, wchar_t* out);

private:
    static int sm_mac;
    static bool sm_inTextEditing;
    static std::wstring sm_clientIME_LastText;
    static bool sm_bBlockBackspaceIfNextKey;
};
