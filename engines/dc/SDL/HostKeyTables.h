#pragma once
// The host key codes of the keys and characters that the input handler sends: the low byte a
// Windows virtual-key code, the next byte the PC/AT set-1 scan code; 0 means that the key or
// character is not sent as a key.

#include <SDL.h>

#include <array>

// The modifiers that select the control table: Control, Alt or Command held.
constexpr int kControlAltCommand = KMOD_CTRL | KMOD_ALT | KMOD_GUI; // 0xFC0
// The Control key's host key code (the right one adds the extended flag when sent).
constexpr long kControlKey = 0x1D11;

// By SDL scan code 0 to 115: the plain keys, and the same with Control, Alt or Command held.
constexpr int kHostKeyScanCodes = 116;
extern const std::array<long, kHostKeyScanCodes> plainHostKeys;
extern const std::array<long, kHostKeyScanCodes> controlHostKeys;

// The keypad's keys, SDL scan codes 84 (divide) to 99 (decimal).
constexpr int kFirstKeypadScanCode = 84;
extern const std::array<long, 16> keypadHostKeys;

// The modifier keys, SDL scan codes 224 (left Control) to 231 (right Command).
constexpr int kFirstModifierScanCode = 224;
extern const std::array<long, 8> modifierHostKeys;

// By character 0 to 127: the virtual key of a lone character typed while a modifier is held (no
// scan code), and the key codes of the characters that an input method's text sends as keys.
extern const std::array<long, 128> singleCharacterKeys;
extern const std::array<long, 128> inputMethodKeys;
