// Keys to host key codes, and the modifier state the host has been told of.
#include <SDL.h>

#include "dc/SDL/EventHandlerSDL.h"
#include "dc/SDL/HostKeyTables.h"
#include "dc/SDL/InputTarget.h"
#include "dc/SessionData.h"

namespace {

// Upper end of SDL's scan code range; GetHostKeyCode rejects anything beyond it before computing a
// table index.
constexpr int kLargestScanCode = 511;
// The event's modifier bits compared with the tracked state.
constexpr int kVerifiedModifiers = 0xC3C3;

// Left and right Alt share one code and differ only in the extended flag, while the two Shift keys
// have scan codes of their own, 0x2A and 0x36.
constexpr long kAltKey = 0x3812;
constexpr long kLeftShiftKey = 0x2A10;
constexpr long kRightShiftKey = 0x3610;

// The tracked bit of a modifier key (left Command counts as left Control, right Command as right
// Control); 0 for other keys.
int trackedBit(SDL_Keycode key)
{
    switch (key) {
    case SDLK_LCTRL:
    case SDLK_LGUI:
        return KMOD_LCTRL;
    case SDLK_RCTRL:
    case SDLK_RGUI:
        return KMOD_RCTRL;
    case SDLK_LSHIFT:
        return KMOD_LSHIFT;
    case SDLK_RSHIFT:
        return KMOD_RSHIFT;
    case SDLK_LALT:
        return KMOD_LALT;
    case SDLK_RALT:
        return KMOD_RALT;
    default:
        return 0;
    }
}

} // namespace

// Tries the keypad, then the modifier keys, then the table that suits keymod. flags is only added
// to and keypad only ever set to true, so the caller must initialise both. Scan code 4 (A) gives 0
// when plain and 0x1E41 with Control held.
long EventHandlerSDL::GetHostKeyCode(int scancode, int keymod, long& flags, bool& keypad)
{
    if (scancode < 0 || scancode > kLargestScanCode || scancode == SDL_SCANCODE_SPACE)
        return 0;
    // ClientIME_TextChanged has already sent this Backspace. The block is used up here, so the
    // following one goes through.
    if (scancode == SDL_SCANCODE_BACKSPACE && sm_bBlockBackspaceIfNextKey) {
        sm_bBlockBackspaceIfNextKey = false;
        return 0;
    }
    const int keypadIndex = scancode - kFirstKeypadScanCode;
    if (keypadIndex >= 0 && keypadIndex < static_cast<int>(keypadHostKeys.size())) {
        keypad = true;
        return keypadHostKeys[static_cast<std::size_t>(keypadIndex)];
    }
    const int modifierIndex = scancode - kFirstModifierScanCode;
    if (modifierIndex >= 0 && modifierIndex < static_cast<int>(modifierHostKeys.size())) {
        if (scancode == SDL_SCANCODE_RCTRL || scancode == SDL_SCANCODE_RALT || scancode == SDL_SCANCODE_RGUI)
            flags |= InputTarget::kExtended;
        return modifierHostKeys[static_cast<std::size_t>(modifierIndex)];
    }
    // What is left from here up has no table entry, and indexing with it would run past the
    // arrays.
    if (scancode >= kHostKeyScanCodes)
        return 0;
    const auto& table = (keymod & kControlAltCommand) != 0 ? controlHostKeys : plainHostKeys;
    return table[static_cast<std::size_t>(scancode)];
}

void EventHandlerSDL::VerifyModifierKeyStates(SDL_Event event, SessionData* session, DisplayClient* component)
{
    // The mask leaves out the Command bits. A held Command key, tracked as Control, therefore gets
    // past this comparison, and the Control tests below accept either bit.
    const int shown = event.key.keysym.mod & kVerifiedModifiers;
    if (shown == session->getKeymod())
        return;
    const InputTarget target(session, component);
    const SDL_Keycode key = event.key.keysym.sym;
    const int mod = event.key.keysym.mod;
    const int tracked = session->getKeymod();
    // Dropping the bit together with the send keeps the next key event from releasing the same key
    // again.
    const auto release = [&](int bit, long code, unsigned char flags) {
        target.sendKey(code, flags, true);
        session->removeKeymod(bit);
    };
    // Tracked 0x40 and a C press with mod 0 sends 0x1D11 as released and clears 0x40. The
    // modifier's own event is exempt, because UpdateModifierKeyStates records it afterwards.
    if ((tracked & KMOD_LCTRL) != 0 && (mod & (KMOD_LCTRL | KMOD_LGUI)) == 0 && key != SDLK_LCTRL && key != SDLK_LGUI)
        release(KMOD_LCTRL, kControlKey, InputTarget::kReleased);
    if ((tracked & KMOD_RCTRL) != 0 && (mod & (KMOD_RCTRL | KMOD_RGUI)) == 0 && key != SDLK_RCTRL && key != SDLK_RGUI)
        release(KMOD_RCTRL, kControlKey, InputTarget::kReleased | InputTarget::kExtended);
    if ((tracked & KMOD_LALT) != (mod & KMOD_LALT) && key != SDLK_LALT)
        release(KMOD_LALT, kAltKey, InputTarget::kReleased);
    if ((tracked & KMOD_RALT) != (mod & KMOD_RALT) && key != SDLK_RALT)
        release(KMOD_RALT, kAltKey, InputTarget::kReleased | InputTarget::kExtended);
    if ((tracked & KMOD_LSHIFT) != (mod & KMOD_LSHIFT) && key != SDLK_LSHIFT)
        release(KMOD_LSHIFT, kLeftShiftKey, InputTarget::kReleased);
    if ((tracked & KMOD_RSHIFT) != (mod & KMOD_RSHIFT) && key != SDLK_RSHIFT)
        release(KMOD_RSHIFT, kRightShiftKey, InputTarget::kReleased | InputTarget::kExtended);
}

void EventHandlerSDL::UpdateModifierKeyStates(SDL_Event event, SessionData* session)
{
    const int bit = trackedBit(event.key.keysym.sym);
    if (bit == 0)
        return;
    if (event.type == SDL_KEYDOWN)
        session->addKeymod(bit);
    else if (event.type == SDL_KEYUP)
        session->removeKeymod(bit);
}
