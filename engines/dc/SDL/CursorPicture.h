#pragma once
// The picture of a host cursor made from its surfaces: 32-bit pixels with alpha in the top byte
// (SDL's ABGR8888 pixel values), built without SDL so that every size and kind can be checked.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// One of the host's 32-bit surfaces as read: width x height pixels, rows strideInPixels apart.
// Pixels null (a surface without pixels) reads as no surface.
struct CursorSource {
    const std::uint32_t* pixels = nullptr;
    long width = 0;
    long height = 0;
    long strideInPixels = 0;

    bool holds(long pictureWidth, long pictureHeight) const;
    std::uint32_t at(long x, long y) const { return pixels[y * strideInPixels + x]; }
};

struct CursorPicture {
    long width = 0;
    long height = 0;
    std::vector<std::uint32_t> pixels; // width x height, rows without gaps
};

// Colour cursor (colour given): the colour picture's size; transparent where the mask pixel has
// any of its low 24 bits set, else the colour pixel made opaque.
// Monochrome cursor (colour absent): the AND mask in the top half of the mask surface, the XOR
// mask in the bottom half; AND and XOR set give opaque black, AND alone transparent, else the
// XOR pixel made opaque.
// Nothing (the caller shows the arrow) when a surface has no pixels, the mask holds fewer pixels
// than the picture reads, or the picture would be empty.
std::optional<CursorPicture> BuildCursorPicture(const CursorSource& mask, const std::optional<CursorSource>& colour);
