/*
 * Sorts a focused field's key presses: each one confirms, edits through the base field, gives up
 * the focus, uses the clipboard or is dropped.
 */
#include "clwdll/MAC/VLTextView.h"

#include "platform/ui/Window.h"

void VLTextView::keyDown(SDL_KeyboardEvent const& event)
{
    bool const control = (event.keysym.mod & KMOD_CTRL) != 0;
    switch (event.keysym.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        // Calling an empty std::function throws, so without a confirm action Return does nothing.
        if (m_confirm)
            m_confirm();
        break;
    case SDLK_BACKSPACE:
    case SDLK_LEFT:
    case SDLK_RIGHT:
    case SDLK_UP:
    case SDLK_DOWN:
        ui::TextField::keyDown(event);
        break;
    case SDLK_TAB:
        if (window() != nullptr)
            window()->makeFirstResponder(nullptr);
        break;
    case SDLK_c:
        if (control)
            copy();
        break;
    case SDLK_v:
        if (control)
            paste();
        break;
    case SDLK_x:
        if (control)
            cut();
        break;
    default:
        break;
    }
}
