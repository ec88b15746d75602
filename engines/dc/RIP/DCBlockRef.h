#pragma once
// A reference to a block of pixels that someone else owns, the way the raster calls pass their
// images: rows of stride bytes from bits, width x height pixels of a format. Copied by value; it
// owns nothing, and the pixels must outlive it.

#include <type_traits>

#include "dc/RIP/DCPixelFormat.h"

template <typename Byte>
struct DCBlockRefOf {
    Byte* bits = nullptr;  // null: no pixels
    long stride = 0;       // bytes from one row to the next
    unsigned int format = 0;
    long width = 0;  // pixels per row and rows that the block holds
    long height = 0;

    // The address of pixel (x, y), counted in the format's pixels; the caller keeps (x, y) inside.
    Byte* at(long x, long y) const { return bits + y * stride + x * (getBPPfromFormat(format) / 8); }

    // A writable block is readable.
    operator DCBlockRefOf<const Byte>() const
        requires(!std::is_const_v<Byte>)
    {
        return DCBlockRefOf<const Byte>{bits, stride, format, width, height};
    }
};

using DCBlockRef = DCBlockRefOf<const unsigned char>;
using DCMutableBlockRef = DCBlockRefOf<unsigned char>;
