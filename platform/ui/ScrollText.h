#pragma once
// Read-only text over a solid background, wrapped to the frame's width and scrolled vertically
// by the mouse wheel when it is taller than the frame. New text starts at the top.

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

    void draw(Canvas& canvas) override;
    bool acceptsMouse() const override { return true; }
    void mouseWheel(SDL_Point point, int steps) override;

private:
    int textWidth() const;

    std::string m_text;
    Font* m_font;
    VerticalScroll m_scroll;
};

} // namespace ui
