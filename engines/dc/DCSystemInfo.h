#pragma once
// The client's display description that answers the host's system-information request.

#include <cstdint>
#include <vector>

#include "dc/DCTypes.h"

struct DCSystemInfo {
    static constexpr int LayoutTextLength = 260;
    static constexpr int LayoutIdLength = 9;

    uint32_t monitorCount = 0;
    std::vector<DCRect> bounds;
    std::vector<DCRect> workAreas;
    std::vector<uint32_t> bitsPerPixel;
    uint32_t reserved = 0;
    uint32_t displayFlags = 0;
    uint16_t keyboardState = 0;
    uint32_t value500 = 500;
    uint32_t capabilities = 0;
    uint32_t value407 = 407;
    // Entries of three bytes (a little-endian 16-bit value and a byte); the client sends none.
    uint16_t entryCount = 0;
    std::vector<unsigned char> entries;
    // The layout text of the command line and the key mapping's Windows layout id (eight hex
    // digits), both terminated.
    wchar_t layoutText[LayoutTextLength] = {};
    wchar_t layoutId[LayoutIdLength] = {};
};
