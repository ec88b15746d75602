/*
 * Plain RGB triples without alpha, usable as compile-time constants; Canvas maps them to the
 * surface's pixel format for shapes and adds full opacity for text.
 */
#pragma once
// The colours the toolkit draws with.

#include <SDL2/SDL_stdinc.h>

namespace ui {

struct Colour {
    Uint8 r = 0;
    Uint8 g = 0;
    Uint8 b = 0;

    bool operator==(Colour const&) const = default;
};

namespace colours {
constexpr Colour black{0, 0, 0};
constexpr Colour white{255, 255, 255};
constexpr Colour windowBackground{236, 236, 236};
constexpr Colour controlBorder{160, 160, 160};
constexpr Colour buttonFace{250, 250, 250};
constexpr Colour buttonPressed{200, 214, 236};
constexpr Colour disabledText{150, 150, 150};
constexpr Colour selection{179, 215, 255};
constexpr Colour focusRing{90, 150, 230};
} // namespace colours

} // namespace ui
