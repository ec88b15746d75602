/*
 * Builds a cursor picture pixel by pixel from one or two borrowed 32-bit sources. With a colour
 * source the mask decides transparency per pixel; without one the mask source is read as two
 * stacked halves. Both paths size a zeroed picture, then check that the sources cover it, and only
 * then read, because at() does no bounds check.
 */
#include "dc/SDL/CursorPicture.h"

namespace {

constexpr std::uint32_t Opaque = 0xFF000000u;
constexpr std::uint32_t Colour = 0x00FFFFFFu;
// Cursor pictures are small; a larger size is not a cursor and is refused before it sizes a buffer.
constexpr long MaxSide = 1024;

std::optional<CursorPicture> EmptyPicture(long width, long height)
{
    if (width <= 0 || height <= 0 || width > MaxSide || height > MaxSide)
        return std::nullopt;
    CursorPicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    return picture;
}

std::optional<CursorPicture> ColourPicture(const CursorSource& mask, const CursorSource& colour)
{
    auto picture = EmptyPicture(colour.width, colour.height);
    if (!picture || !colour.holds(colour.width, colour.height) || !mask.holds(colour.width, colour.height))
        return std::nullopt;
    // The mask's top byte is ignored: mask 0xFF000000 counts as clear, so colour 0x00123456
    // becomes 0xFF123456, while mask 0x00FFFFFF gives 0.
    for (long y = 0; y < picture->height; ++y)
        for (long x = 0; x < picture->width; ++x)
            picture->pixels[static_cast<std::size_t>(y * picture->width + x)] =
                (mask.at(x, y) & Colour) != 0 ? 0 : (colour.at(x, y) & Colour) | Opaque;
    return picture;
}

std::optional<CursorPicture> MonochromePicture(const CursorSource& masks)
{
    // A 32 x 64 source gives a 32 x 32 picture, and row 0 takes its XOR pixels from row 32. The
    // last row of an odd height is not read.
    const long height = masks.height / 2;
    auto picture = EmptyPicture(masks.width, height);
    if (!picture || !masks.holds(masks.width, height * 2))
        return std::nullopt;
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < picture->width; ++x) {
            const bool andSet = (masks.at(x, y) & Colour) != 0;
            const std::uint32_t xorPixel = masks.at(x, y + height) & Colour;
            std::uint32_t& out = picture->pixels[static_cast<std::size_t>(y * picture->width + x)];
            if (andSet)
                out = xorPixel != 0 ? Opaque : 0;
            else
                out = xorPixel | Opaque;
        }
    return picture;
}

} // namespace

bool CursorSource::holds(long pictureWidth, long pictureHeight) const
{
    // Width must fit in the stride so that a row's pixels do not run into the next row.
    return pixels != nullptr && pictureWidth <= width && pictureHeight <= height && width <= strideInPixels;
}

std::optional<CursorPicture> BuildCursorPicture(const CursorSource& mask, const std::optional<CursorSource>& colour)
{
    return colour ? ColourPicture(mask, *colour) : MonochromePicture(mask);
}
