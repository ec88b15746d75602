#include "platform/ui/ScrollText.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/Utf8.h"

#include <utility>

namespace ui {

namespace {

// Room kept free around the text, as text views keep it.
constexpr int padding = 5;

// The text with a line end put into every word that is wider than a line, at the last character
// that still fits, so that wrapping at blanks cuts nothing off. A character wider than the line
// stands alone on its line.
std::string breakLongWords(std::string const& text, Font const& font, int width)
{
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(" \t\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view word(text.data() + start, end - start);
        while (!word.empty() && font.width(word) > width) {
            std::size_t cut = utf8::nextBoundary(word, 0);
            for (std::size_t next = utf8::nextBoundary(word, cut); next <= word.size() && font.width(word.substr(0, next)) <= width;
                 next = utf8::nextBoundary(word, next)) {
                cut = next;
                if (next == word.size())
                    break;
            }
            out.append(word.substr(0, cut));
            out.push_back('\n');
            word.remove_prefix(cut);
        }
        out.append(word);
        if (end < text.size())
            out.push_back(text[end]);
        start = end + 1;
    }
    return out;
}

} // namespace

ScrollText::ScrollText(Frame const& frame, std::string text)
    : View(frame)
    , m_font(&Font::standard())
{
    setText(std::move(text));
}

int ScrollText::textWidth() const
{
    return frame().width - 2 * padding - (scrolls() ? ScrollBar::Width : 0);
}

void ScrollText::layOut()
{
    // First over the whole width; text that then overhangs wraps again beside the bar.
    m_contentHeight = 0;
    for (int pass = 0; pass < 2; ++pass) {
        m_wrapped = breakLongWords(m_text, *m_font, textWidth());
        int const height = m_font->wrappedHeight(m_wrapped, textWidth());
        bool const wasScrolling = scrolls();
        m_contentHeight = height;
        if (scrolls() == wasScrolling || wasScrolling)
            break;
    }
    m_scroll.setHeights(m_contentHeight, frame().height);
}

void ScrollText::setText(std::string text)
{
    if (text == m_text)
        return;
    m_text = std::move(text);
    layOut();
    m_scroll.toTop();
    setNeedsDisplay();
}

void ScrollText::mouseWheel(SDL_Point, int steps)
{
    if (m_scroll.scrollBy(-steps * VerticalScroll::WheelStep))
        setNeedsDisplay();
}

void ScrollText::mouseDown(SDL_Point point)
{
    SDL_Rect const track = ScrollBar::track(bounds());
    if (!scrolls() || !SDL_PointInRect(&point, &track))
        return;
    if (m_scroll.scrollBy(ScrollBar::pageFor(point.y, track, m_scroll, m_contentHeight)))
        setNeedsDisplay();
}

void ScrollText::draw(Canvas& canvas)
{
    SDL_Rect const area = bounds();
    canvas.fill(area, colours::white);
    SDL_Rect const text{area.x + padding, area.y, textWidth(), area.h};
    canvas.wrapped(m_wrapped, *m_font, colours::black, text, Alignment::left, m_scroll.offset());
    if (scrolls())
        ScrollBar::draw(canvas, ScrollBar::track(area), m_scroll, m_contentHeight);
}

} // namespace ui
