/*
 * Forwards a view's geometry and redraw requests to its window; until one adopts it, redraw
 * requests are dropped.
 */
#include "platform/ui/View.h"

#include "platform/ui/Window.h"

namespace ui {

View::View(Frame const& frame)
    : m_frame(frame)
{
}

SDL_Rect View::bounds() const
{
    return toWindowRect(m_frame, m_window != nullptr ? m_window->contentHeight() : 0);
}

void View::setNeedsDisplay()
{
    if (m_window != nullptr)
        m_window->setNeedsDisplay();
}

} // namespace ui
