#pragma once
// The host's palette for indexed images, or the colour masks it set instead.

#include <vector>

class gfxColorMap {
public:
    // Most entries a map holds; larger requests fail.
    static constexpr unsigned long MaxColors = 65536;

    // Copies count colours to start onwards, growing the map to start + count entries when
    // needed; false with the map unchanged when that size cannot be held.
    bool setColors(unsigned long count, const unsigned int* colors, unsigned long start);
    // Drops the colours and stores the masks.
    void setColorMasks(unsigned long red, unsigned long green, unsigned long blue);

    unsigned long getRMask() const { return m_red; }
    unsigned long getGMask() const { return m_green; }
    unsigned long getBMask() const { return m_blue; }
    // Whether the masks are red 0xFF0000, green 0xFF00, blue 0xFF (IsRGB) or the reverse (IsBGR).
    bool IsRGB() const { return m_red == 0xFF0000 && m_green == 0xFF00 && m_blue == 0xFF; }
    bool IsBGR() const { return m_red == 0xFF && m_green == 0xFF00 && m_blue == 0xFF0000; }
    unsigned long getCount() const { return m_colors.size(); }
    // Colours as 0x00BBGGRR; null when there are none.
    const unsigned int* getColors() const { return m_colors.empty() ? nullptr : m_colors.data(); }

private:
    unsigned long m_red = 0;
    unsigned long m_green = 0;
    unsigned long m_blue = 0;
    std::vector<unsigned int> m_colors;
};
