/*
 * Turns keys, typed text, the pasteboard and the mouse into operations on an EditableText, and
 * paints the result through a horizontal scroll. Changes to the text or selection go through edit,
 * which afterwards brings the caret into view and asks for a redraw if anything differs. Positions
 * are byte offsets into the UTF-8 text; offsetOf and positionAt convert between them and pixels.
 */
#include "platform/ui/TextField.h"

#include "platform/pasteboard/Pasteboard.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/Utf8.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdlib>

namespace ui {

namespace {

// Room between the border and the text.
constexpr int inset = 3;

} // namespace

TextField::TextField(Frame const& frame)
    : View(frame)
    , m_font(&Font::standard())
{
}

// Snapshots the editor and the scroll, runs the change, then compares. Calling m_editor directly
// instead would leave the scroll and the display stale.
template <class Edit>
void TextField::edit(Edit&& change)
{
    EditableText const before = m_editor;
    int const scrolled = m_scroll;
    change();
    scrollToCaret();
    // The scroll is compared as well, since it decides which part of the text is painted.
    if (!(before == m_editor) || scrolled != m_scroll)
        setNeedsDisplay();
}

void TextField::setText(std::string_view text)
{
    edit([&] { m_editor.setText(text); });
}

void TextField::select(std::size_t anchor, std::size_t caret)
{
    edit([&] { m_editor.select(anchor, caret); });
}

bool TextField::isFirstResponder() const
{
    // A field that is in no window is never the first responder.
    return window() != nullptr && window()->firstResponder() == this;
}

void TextField::copy()
{
    if (m_editor.hasSelection())
        Pasteboard::general().writeString(m_editor.selectedText());
}

void TextField::cut()
{
    if (!m_editor.hasSelection())
        return;
    // The copy has to come first, while the selected text still exists.
    copy();
    edit([&] { m_editor.deleteSelection(); });
}

void TextField::paste()
{
    // Without a string on the pasteboard nothing is edited, so the selection stays.
    if (auto const text = Pasteboard::general().readString())
        edit([&] { m_editor.insert(*text); });
}

void TextField::keyDown(SDL_KeyboardEvent const& event)
{
    bool const shift = (event.keysym.mod & KMOD_SHIFT) != 0;
    bool const control = (event.keysym.mod & KMOD_CTRL) != 0;
    switch (event.keysym.sym) {
    case SDLK_BACKSPACE:
        edit([&] { m_editor.deleteBackward(); });
        break;
    case SDLK_DELETE:
        edit([&] { m_editor.deleteForward(); });
        break;
    case SDLK_LEFT:
        edit([&] { m_editor.moveLeft(shift); });
        break;
    case SDLK_RIGHT:
        edit([&] { m_editor.moveRight(shift); });
        break;
    // On a single line, Up and Down act as Home and End.
    case SDLK_UP:
    case SDLK_HOME:
        edit([&] { m_editor.moveToStart(shift); });
        break;
    case SDLK_DOWN:
    case SDLK_END:
        edit([&] { m_editor.moveToEnd(shift); });
        break;
    // Without Ctrl the letter keys do nothing here; typed characters arrive through textInput.
    case SDLK_c:
        if (control)
            copy();
        break;
    case SDLK_x:
        if (control)
            cut();
        break;
    case SDLK_v:
        if (control)
            paste();
        break;
    default:
        break;
    }
}

void TextField::textInput(char const* utf8)
{
    edit([&] { m_editor.insert(utf8); });
}

void TextField::becameFirstResponder()
{
    SDL_Rect area = bounds();
    SDL_SetTextInputRect(&area);
    // Text input is process-wide and on from SDL's start; the display's windows take typed
    // characters through it too, so it is only turned off again when this field turned it on.
    m_startedTextInput = SDL_IsTextInputActive() == SDL_FALSE;
    if (m_startedTextInput)
        SDL_StartTextInput();
    setNeedsDisplay();
}

void TextField::resignedFirstResponder()
{
    if (m_startedTextInput)
        SDL_StopTextInput();
    // Cleared so that a later resignation cannot stop text input this field did not start.
    m_startedTextInput = false;
    setNeedsDisplay();
}

SDL_Rect TextField::textArea() const
{
    SDL_Rect const area = bounds();
    // The max calls keep a frame smaller than its border and inset from giving a negative size.
    return SDL_Rect{area.x + inset, area.y + 1, std::max(0, area.w - 2 * inset), std::max(0, area.h - 2)};
}

int TextField::offsetOf(std::size_t position) const
{
    // Measures the whole text before the position, from the text's start and not from the visible
    // edge; callers subtract m_scroll.
    return m_font->width(std::string_view(m_editor.text()).substr(0, position));
}

std::size_t TextField::positionAt(int x) const
{
    // Adding the scroll turns a window x into a distance from the text's start, the scale offsetOf
    // uses.
    int const wanted = x - textArea().x + m_scroll;
    std::string_view const text = m_editor.text();
    std::size_t best = 0;
    int bestDistance = std::abs(wanted);
    // Tries each character boundary and keeps the nearest. With boundaries at 0, 8 and 16 pixels,
    // 11 picks 8; a tie such as 12 keeps the earlier one.
    for (std::size_t at = 0; at < text.size();) {
        at = utf8::nextBoundary(text, at);
        int const distance = std::abs(offsetOf(at) - wanted);
        if (distance < bestDistance) {
            best = at;
            bestDistance = distance;
        }
    }
    return best;
}

void TextField::scrollToCaret()
{
    int const width = textArea().w;
    int const caret = offsetOf(m_editor.caret());
    int const end = offsetOf(m_editor.text().size());
    // The caret is one pixel wide, so its last visible place is width - 1. Width 100 and caret at
    // 150 give scroll 51, which puts the caret at pixel 99.
    if (caret - m_scroll > width - 1)
        m_scroll = caret - width + 1;
    if (caret < m_scroll)
        m_scroll = caret;
    // After a deletion this pulls the text right rather than leaving blank room: with the end at
    // 120 the scroll is at most 21. Text that fits gives a negative limit, which becomes 0.
    m_scroll = std::max(0, std::min(m_scroll, end - width + 1));
}

void TextField::mouseDown(SDL_Point point)
{
    edit([&] {
        std::size_t const at = positionAt(point.x);
        m_editor.select(at, at);
    });
}

void TextField::mouseDragged(SDL_Point point)
{
    // The anchor stays where mouseDown put it and only the caret moves. Dragging past an edge
    // scrolls, and the next drag event measures from the new scroll.
    edit([&] { m_editor.select(m_editor.anchor(), positionAt(point.x)); });
}

void TextField::draw(Canvas& canvas)
{
    SDL_Rect const area = bounds();
    bool const focused = isFirstResponder();
    canvas.fill(area, colours::white);
    canvas.outline(area, focused ? colours::focusRing : colours::controlBorder);
    SDL_Rect const text = textArea();
    if (focused && m_editor.hasSelection()) {
        // Both ends are cut to the text area, as a selection can reach into the hidden text.
        int const from = std::max(text.x, text.x + offsetOf(m_editor.selectionStart()) - m_scroll);
        int const to = std::min(text.x + text.w, text.x + offsetOf(m_editor.selectionEnd()) - m_scroll);
        canvas.fill(SDL_Rect{from, text.y, to - from, text.h}, colours::selection);
    }
    canvas.line(m_editor.text(), *m_font, m_colour, text, Alignment::left, m_scroll);
    if (focused && !m_editor.hasSelection()) {
        int const caret = text.x + offsetOf(m_editor.caret()) - m_scroll;
        // The min keeps the caret's pixel from passing the right edge of the text area.
        canvas.fill(SDL_Rect{std::min(caret, text.x + text.w - 1), text.y + 1, 1, text.h - 2}, colours::black);
    }
}

} // namespace ui
