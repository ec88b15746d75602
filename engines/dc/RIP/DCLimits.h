#pragma once
// Bounds on the pixel blocks that host requests can make the rasteriser allocate: a side of a
// surface, image or working block, and the pixels of one block.

inline constexpr long DCMaxSurfaceDimension = 32767;
inline constexpr long DCMaxPixelCount = 1L << 26;

// Whether a width x height block (absolute values) may be allocated.
inline bool DCBlockFits(long width, long height)
{
    if (width < 0)
        width = -width;
    if (height < 0)
        height = -height;
    return width <= DCMaxSurfaceDimension && height <= DCMaxSurfaceDimension && width * height <= DCMaxPixelCount;
}
