/*
 * Stores palette entries in a vector that grows as ranges arrive, and empties it when masks are
 * set instead.
 */
#include "dc/RIP/gfxColorMap.h"

#include <algorithm>

bool gfxColorMap::setColors(unsigned long count, const unsigned int* colors, unsigned long start)
{
    // Bounding each value first keeps the sum from wrapping; start 65000 with count 600 gives
    // 65600 and fails.
    if (count > MaxColors || start > MaxColors || start + count > MaxColors)
        return false;
    if (count != 0 && colors == nullptr)
        return false;
    if (start + count > m_colors.size())
        m_colors.resize(start + count, 0);
    std::copy_n(colors, count, m_colors.begin() + static_cast<long>(start));
    return true;
}

void gfxColorMap::setColorMasks(unsigned long red, unsigned long green, unsigned long blue)
{
    m_colors.clear();
    m_colors.shrink_to_fit();
    m_red = red;
    m_green = green;
    m_blue = blue;
}
