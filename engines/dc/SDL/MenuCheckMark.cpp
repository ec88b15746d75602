#include "dc/SDL/MenuCheckMark.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Colour.h"

void MenuCheckMark::draw(ui::Canvas& canvas)
{
    // Two strokes two pixels thick, in a box of 12 x 12 centred in the bounds: down to the
    // bottom third, then up to the top right.
    constexpr int Side = 12;
    const SDL_Rect area = bounds();
    const int left = area.x + (area.w - Side) / 2;
    const int top = area.y + (area.h - Side) / 2;
    const ui::Colour colour = m_row.isEnabled() ? ui::colours::black : ui::colours::disabledText;
    for (int i = 0; i <= 4; ++i)
        canvas.fill(SDL_Rect{left + 1 + i, top + 6 + i, 2, 2}, colour);
    for (int i = 0; i <= 7; ++i)
        canvas.fill(SDL_Rect{left + 5 + i, top + 10 - i - (i + 1) / 3, 2, 2}, colour);
}
