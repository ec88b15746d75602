#pragma once
// Bounds on the pixel memory that host requests can make the client allocate: a side of a
// surface, image or working block; the pixels of one block, surface or backing store; and all
// the host-made pixel memory of one session (backing store, surfaces, cached surfaces, cursor
// pictures, glyphs); and that of all sessions together, since the host names the session of each
// display component and so may open as many sessions as it likes.
// Why: a few requests of a few bytes each must not make the client take gigabytes.

inline constexpr long DCMaxSurfaceDimension = 32767;
inline constexpr long DCMaxPixelCount = 1L << 26;
inline constexpr unsigned long long DCMaxSessionPixelBytes = 1ULL << 30;
inline constexpr unsigned long long DCMaxProcessPixelBytes = 2ULL << 30;

// Whether a width x height block (absolute values) may be allocated.
inline bool DCBlockFits(long width, long height)
{
    if (width < 0)
        width = -width;
    if (height < 0)
        height = -height;
    return width <= DCMaxSurfaceDimension && height <= DCMaxSurfaceDimension && width * height <= DCMaxPixelCount;
}
