/*
 * Paints one block of wrapped text over an optional solid colour. Each setter hands its member and
 * the new value to update, and draw reads the members again on every call.
 */
#include "platform/ui/Label.h"

#include "platform/ui/Font.h"

#include <utility>

namespace ui {

namespace {

// Room kept free at the left and right of the text, as text views keep it.
constexpr int horizontalPadding = 5;

} // namespace

Label::Label(Frame const& frame, std::string text)
    : View(frame)
    , m_text(std::move(text))
    , m_font(&Font::standard())
{
}

void Label::setText(std::string text)
{
    update(m_text, std::move(text));
}

void Label::setTextColour(Colour colour)
{
    update(m_colour, colour);
}

void Label::setFont(Font& font)
{
    // Only the font's address is kept, so the font must outlive its use here.
    update(m_font, &font);
}

void Label::setAlignment(Alignment alignment)
{
    update(m_alignment, alignment);
}

void Label::setBackground(std::optional<Colour> colour)
{
    update(m_background, colour);
}

void Label::draw(Canvas& canvas)
{
    SDL_Rect const area = bounds();
    if (m_background)
        canvas.fill(area, *m_background);
    // The padding narrows only the text: a frame 100 wide leaves 90.
    SDL_Rect const text{area.x + horizontalPadding, area.y, area.w - 2 * horizontalPadding, area.h};
    canvas.wrapped(m_text, *m_font, m_colour, text, m_alignment);
}

} // namespace ui
