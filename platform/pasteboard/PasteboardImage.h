#pragma once
// A picture on the pasteboard: 8-bit red, green, blue and alpha per pixel, the top row first.

#include <cstdint>
#include <vector>

struct PasteboardImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    bool operator==(PasteboardImage const&) const = default;
};
