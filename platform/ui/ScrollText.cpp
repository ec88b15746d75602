#include "platform/ui/ScrollText.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"

#include <utility>

namespace ui {

namespace {

// Room kept free around the text, as text views keep it.
constexpr int padding = 5;

} // namespace

ScrollText::ScrollText(Frame const& frame, std::string text)
    : View(frame)
    , m_font(&Font::standard())
{
    setText(std::move(text));
}

int ScrollText::textWidth() const
{
    return frame().width - 2 * padding;
}

void ScrollText::setText(std::string text)
{
    if (text == m_text)
        return;
    m_text = std::move(text);
    m_scroll.setHeights(m_font->wrappedHeight(m_text, textWidth()), frame().height);
    m_scroll.toTop();
    setNeedsDisplay();
}

void ScrollText::mouseWheel(SDL_Point, int steps)
{
    if (m_scroll.scrollBy(-steps * VerticalScroll::WheelStep))
        setNeedsDisplay();
}

void ScrollText::draw(Canvas& canvas)
{
    SDL_Rect const area = bounds();
    canvas.fill(area, colours::white);
    SDL_Rect const text{area.x + padding, area.y, textWidth(), area.h};
    canvas.wrapped(m_text, *m_font, colours::black, text, Alignment::left, m_scroll.offset());
}

} // namespace ui
