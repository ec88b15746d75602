/*
 * Turns mouse events into a pressed look and a click. A press sets m_pressed, a drag makes it
 * follow whether the pointer is over the bounds, and a release clears it and, when inside, goes
 * through performClick(), the one place that runs the action.
 */
#include "platform/ui/Button.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Colour.h"
#include "platform/ui/Font.h"

namespace ui {

Button::Button(Frame const& frame, std::string identifier, std::string title)
    : View(frame)
    , m_identifier(std::move(identifier))
    , m_title(std::move(title))
{
}

void Button::setTitle(std::string title)
{
    update(m_title, std::move(title));
}

void Button::setEnabled(bool enabled)
{
    update(m_enabled, enabled);
    // A button disabled in mid-press would otherwise stay drawn pressed while dragged, as
    // mouseDragged() ignores a disabled button.
    if (!enabled)
        update(m_pressed, false);
}

void Button::performClick()
{
    if (m_enabled && m_action)
        m_action(*this);
}

void Button::mouseDown(SDL_Point)
{
    if (m_enabled)
        update(m_pressed, true);
}

void Button::mouseDragged(SDL_Point point)
{
    SDL_Rect const area = bounds();
    if (m_enabled)
        update(m_pressed, static_cast<bool>(SDL_PointInRect(&point, &area)));
}

void Button::mouseUp(SDL_Point, bool inside)
{
    // Cleared before the click, so the action finds the button already released.
    update(m_pressed, false);
    if (inside)
        performClick();
}

void Button::draw(Canvas& canvas)
{
    SDL_Rect const area = bounds();
    canvas.fill(area, m_pressed ? colours::buttonPressed : colours::buttonFace);
    canvas.outline(area, colours::controlBorder);
    canvas.line(m_title, Font::standard(), m_enabled ? colours::black : colours::disabledText, area,
                Alignment::centre);
}

} // namespace ui
