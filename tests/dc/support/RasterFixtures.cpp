/*
 * Gives tests direct access to a 32-bit surface: set and pixels both walk it row by row through
 * at, so a list written by one compares directly with the list read by the other. Drawn areas are
 * only recorded.
 */
#include "tests/dc/support/RasterFixtures.h"

#include <algorithm>

RecordingImage::RecordingImage(long width, long height, uint32_t fill)
{
    createSurface(width, height, 32);
    std::vector<uint32_t> all(static_cast<size_t>(width * height), fill);
    set(all);
}

bool RecordingImage::addInvalidRect(long left, long top, long right, long bottom)
{
    invalidated.push_back(DCRect{left, top, right, bottom});
    return true;
}

uint32_t& RecordingImage::at(long x, long y)
{
    unsigned int format;
    long stride;
    // The row offset is added before the cast, so the stride is not scaled by the pixel size; x
    // then counts whole pixels.
    return reinterpret_cast<uint32_t*>(getBits(&format, &stride) + y * stride)[x];
}

std::vector<uint32_t> RecordingImage::pixels()
{
    std::vector<uint32_t> out;
    for (long y = 0; y < getHeight(); ++y)
        for (long x = 0; x < getWidth(); ++x)
            out.push_back(at(x, y));
    return out;
}

void RecordingImage::set(const std::vector<uint32_t>& pixels)
{
    for (long y = 0; y < getHeight(); ++y)
        for (long x = 0; x < getWidth(); ++x)
            at(x, y) = pixels[static_cast<size_t>(y * getWidth() + x)];
}
