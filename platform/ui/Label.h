#pragma once
// Read-only text: one colour and font, aligned and wrapped inside the frame, over a clear or
// solid background.

#include "platform/ui/Canvas.h"
#include "platform/ui/Colour.h"
#include "platform/ui/View.h"

#include <optional>
#include <string>

namespace ui {

class Font;

class Label : public View {
public:
    // Black "Arial" 14, left aligned, clear background.
    Label(Frame const& frame, std::string text);

    std::string const& text() const { return m_text; }
    void setText(std::string text);
    void setTextColour(Colour colour);
    void setFont(Font& font);
    void setAlignment(Alignment alignment);
    // A colour fills the frame behind the text; nullopt leaves the window's background.
    void setBackground(std::optional<Colour> colour);

    void draw(Canvas& canvas) override;

private:
    std::string m_text;
    Colour m_colour = colours::black;
    Font* m_font;
    Alignment m_alignment = Alignment::left;
    std::optional<Colour> m_background;
};

} // namespace ui
