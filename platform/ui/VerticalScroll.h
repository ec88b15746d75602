#pragma once
// The vertical scroll position of a view whose content may be taller than the part it shows:
// an offset in pixels from the content's top, kept between 0 and the content's overhang.

#include <algorithm>

namespace ui {

class VerticalScroll {
public:
    // Pixels one wheel step moves.
    static constexpr int WheelStep = 25;

    int offset() const { return m_offset; }
    // The content's and the shown part's heights; the offset is clamped to the new overhang.
    void setHeights(int content, int visible)
    {
        m_overhang = std::max(0, content - visible);
        m_offset = std::clamp(m_offset, 0, m_overhang);
    }
    // Moves by pixels (positive: down the content) and tells whether the offset changed.
    bool scrollBy(int pixels)
    {
        int const moved = std::clamp(m_offset + pixels, 0, m_overhang);
        if (moved == m_offset)
            return false;
        m_offset = moved;
        return true;
    }
    void toTop() { m_offset = 0; }

private:
    int m_offset = 0;
    int m_overhang = 0;
};

} // namespace ui
