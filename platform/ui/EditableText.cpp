/*
 * Edits a UTF-8 string around a caret and an anchor held as byte offsets. Text is cleaned before
 * it is stored, and select() snaps positions from outside to character boundaries, so the other
 * methods can cut and step without checking again. Edits leave caret and anchor equal, and
 * deletions take the selection before any single character.
 */
#include "platform/ui/EditableText.h"

#include "platform/bundle/LocalizedString.h"
#include "platform/ui/Utf8.h"

#include <algorithm>

namespace ui {

std::size_t EditableText::selectionStart() const
{
    // The caret may lie on either side of the anchor: anchor 5 with caret 2 still gives the range
    // 2 to 5.
    return std::min(m_caret, m_anchor);
}

std::size_t EditableText::selectionEnd() const
{
    return std::max(m_caret, m_anchor);
}

std::string EditableText::selectedText() const
{
    return m_text.substr(selectionStart(), selectionEnd() - selectionStart());
}

void EditableText::setText(std::string_view text)
{
    m_text = utf8::withoutControlCharacters(text);
    m_caret = m_anchor = m_text.size();
}

void EditableText::select(std::size_t anchor, std::size_t caret)
{
    auto const boundary = [this](std::size_t position) {
        return utf8PrefixLength(m_text, position);
    };
    m_anchor = boundary(anchor);
    m_caret = boundary(caret);
}

bool EditableText::insert(std::string_view text)
{
    std::string const clean = utf8::withoutControlCharacters(text);
    // Text that cleans to nothing still replaces the selection, so it acts as a deletion.
    if (clean.empty())
        return deleteSelection();
    // Taken before the text changes: inserting "X" over bytes 2 to 4 of "abcdef" gives "abXef"
    // with the caret at 2 + 1 = 3.
    std::size_t const start = selectionStart();
    m_text.replace(start, selectionEnd() - start, clean);
    m_caret = m_anchor = start + clean.size();
    return true;
}

bool EditableText::deleteSelection()
{
    if (!hasSelection())
        return false;
    std::size_t const start = selectionStart();
    m_text.erase(start, selectionEnd() - start);
    m_caret = m_anchor = start;
    return true;
}

bool EditableText::deleteBackward()
{
    if (deleteSelection())
        return true;
    if (m_caret == 0)
        return false;
    std::size_t const start = utf8::previousBoundary(m_text, m_caret);
    m_text.erase(start, m_caret - start);
    m_caret = m_anchor = start;
    return true;
}

bool EditableText::deleteForward()
{
    if (deleteSelection())
        return true;
    if (m_caret == m_text.size())
        return false;
    // With no selection the anchor equals the caret, and the bytes removed lie after both, so
    // neither has to move.
    m_text.erase(m_caret, utf8::nextBoundary(m_text, m_caret) - m_caret);
    return true;
}

// The position is stored unchecked, so callers must pass a character boundary within the text.
void EditableText::moveTo(std::size_t position, bool extend)
{
    m_caret = position;
    if (!extend)
        m_anchor = position;
}

void EditableText::moveLeft(bool extend)
{
    // Collapsing takes the place of the step: with 2 to 5 selected, the caret lands on 2 and goes
    // no further.
    if (!extend && hasSelection())
        moveTo(selectionStart(), false);
    else
        moveTo(utf8::previousBoundary(m_text, m_caret), extend);
}

void EditableText::moveRight(bool extend)
{
    if (!extend && hasSelection())
        moveTo(selectionEnd(), false);
    else
        moveTo(utf8::nextBoundary(m_text, m_caret), extend);
}

void EditableText::moveToStart(bool extend)
{
    moveTo(0, extend);
}

void EditableText::moveToEnd(bool extend)
{
    moveTo(m_text.size(), extend);
}

} // namespace ui
