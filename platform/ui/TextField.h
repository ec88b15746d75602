#pragma once
// An editable single line of UTF-8 text with a caret and a selection. It edits by the keys of
// a standard field (Backspace, Delete, the arrows, Home and End, Shift to select, Ctrl-C,
// Ctrl-X and Ctrl-V through the general pasteboard) and takes typed text as SDL text input,
// which it turns on while it is its window's first responder (and off again only when it was
// off before). It never holds control
// characters, pasted text included. Subclasses narrow the keys by overriding keyDown.

#include "platform/ui/Colour.h"
#include "platform/ui/EditableText.h"
#include "platform/ui/View.h"

#include <string>
#include <string_view>

namespace ui {

class Font;

class TextField : public View {
public:
    // Black "Arial" 14.
    explicit TextField(Frame const& frame);

    std::string const& text() const { return m_editor.text(); }
    EditableText const& editor() const { return m_editor; }
    // Replaces the text (cleaned); the caret goes to its end.
    void setText(std::string_view text);
    void select(std::size_t anchor, std::size_t caret);
    bool isFirstResponder() const;

    // The selection to the pasteboard (nothing happens without a selection); cut also removes
    // it; paste replaces the selection with the pasteboard's text.
    void copy();
    void cut();
    void paste();

    void draw(Canvas& canvas) override;
    bool acceptsMouse() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(SDL_Point point) override;
    void mouseDragged(SDL_Point point) override;
    // The standard field's keys; any other key does nothing.
    void keyDown(SDL_KeyboardEvent const& event) override;
    void textInput(char const* utf8) override;
    void becameFirstResponder() override;
    void resignedFirstResponder() override;

private:
    // Applies an edit and redraws when it changed the text, caret, selection or scrolling.
    template <class Edit>
    void edit(Edit&& change);
    SDL_Rect textArea() const;
    int offsetOf(std::size_t position) const;
    std::size_t positionAt(int x) const;
    void scrollToCaret();

    EditableText m_editor;
    Font* m_font;
    Colour m_colour = colours::black;
    int m_scroll = 0;  // pixels of the text hidden at the left
    bool m_startedTextInput = false;  // SDL's text input was off until this field took the focus
};

} // namespace ui
