#pragma once
// The text of a single-line field with its caret and selection, as byte positions that always
// fall on character boundaries. The text never holds control characters or malformed UTF-8:
// whatever comes in, typed or pasted, is cleaned first.

#include <cstddef>
#include <string>
#include <string_view>

namespace ui {

class EditableText {
public:
    std::string const& text() const { return m_text; }
    // The caret is the moving end of the selection, the anchor its fixed end; they are equal
    // when nothing is selected.
    std::size_t caret() const { return m_caret; }
    std::size_t anchor() const { return m_anchor; }
    std::size_t selectionStart() const;
    std::size_t selectionEnd() const;
    bool hasSelection() const { return m_caret != m_anchor; }
    std::string selectedText() const;

    // Replaces the whole text; the caret goes to its end.
    void setText(std::string_view text);
    // Selects from anchor to caret, each clamped to the text and moved back to a boundary.
    void select(std::size_t anchor, std::size_t caret);

    // Replaces the selection (or inserts at the caret) with the cleaned text; the caret ends
    // after it. False when nothing changed.
    bool insert(std::string_view text);
    // Removes the selection, else the character before (backward) or after (forward) the
    // caret. False when nothing changed.
    bool deleteBackward();
    bool deleteForward();
    // Removes the selection; false when there was none.
    bool deleteSelection();

    // Caret moves; extend keeps the anchor (a selection grows), otherwise a selection
    // collapses: to its start or end for a move left or right, as text editors do.
    void moveLeft(bool extend);
    void moveRight(bool extend);
    void moveToStart(bool extend);
    void moveToEnd(bool extend);

    bool operator==(EditableText const&) const = default;

private:
    void moveTo(std::size_t position, bool extend);

    std::string m_text;
    std::size_t m_caret = 0;
    std::size_t m_anchor = 0;
};

} // namespace ui
