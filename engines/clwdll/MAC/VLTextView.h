#pragma once
// The address field of the connection dialog: a text field that takes only the keys the
// dialog wants. Return and keypad Enter confirm, as the Connect button does; Backspace and the
// arrows edit; Tab gives up the focus; Ctrl-C, Ctrl-V and Ctrl-X copy, paste and cut. Every
// other key press is dropped (Escape never reaches the field: it cancels the dialog). Typed text
// arrives as SDL text input.

#include "platform/ui/TextField.h"

#include <functional>

class VLTextView : public ui::TextField {
public:
    using ui::TextField::TextField;

    // What Return and keypad Enter do.
    void setConfirmAction(std::function<void()> confirm) { m_confirm = std::move(confirm); }

    void keyDown(SDL_KeyboardEvent const& event) override;

private:
    std::function<void()> m_confirm;
};
