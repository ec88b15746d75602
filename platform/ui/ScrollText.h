#pragma once
// Read-only text over a solid background, wrapped to the frame's width (a word longer than a line
// is broken inside) and, when it is taller than the frame, scrolled vertically by the mouse wheel
// or a click on the scroll bar shown at its right edge. New text starts at the top.

#include "platform/ui/Colour.h"
#include "platform/ui/VerticalScroll.h"
#include "platform/ui/View.h"

#include <string>

namespace ui {

class Font;

class ScrollText : public View {
public:
    // Black "Arial" 14 on white.
    ScrollText(Frame const& frame, std::string text = std::string());

    std::string const& text() const { return m_text; }
    void setText(std::string text);
    int scrollOffset() const { return m_scroll.offset(); }
    // Whether the text is taller than the frame, so that the scroll bar shows.
    bool scrolls() const { return m_contentHeight > frame().height; }

    void draw(Canvas& canvas) override;
    bool acceptsMouse() const override { return true; }
    void mouseWheel(SDL_Point point, int steps) override;
    void mouseDown(SDL_Point point) override;

private:
    // The width the text wraps in: the frame's less the padding, and the bar's when it scrolls.
    int textWidth() const;
    // Wraps the text anew: its lines, whether it scrolls, and the scroll's heights.
    void layOut();

    std::string m_text;
    std::string m_wrapped;      // the text with a line end wherever a line was broken
    int m_contentHeight = 0;
    Font* m_font;
    VerticalScroll m_scroll;
};

} // namespace ui
