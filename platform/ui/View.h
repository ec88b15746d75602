#pragma once
// A control in a window: its frame, its drawing and the input the window hands it. Views
// belong to their window and live as long as it does.

#include "platform/ui/Frame.h"

#include <SDL2/SDL.h>

#include <utility>

namespace ui {

class Canvas;
class Window;

class View {
public:
    explicit View(Frame const& frame);
    virtual ~View() = default;
    View(View const&) = delete;
    View& operator=(View const&) = delete;

    Frame const& frame() const { return m_frame; }
    // The frame in window pixels from the top left.
    SDL_Rect bounds() const;
    // The window holding the view, null until it is added to one.
    Window* window() const { return m_window; }
    // Asks the window to redraw; views call it only when what they show has changed.
    void setNeedsDisplay();

    // Draws the view inside bounds(); the canvas is clipped to them.
    virtual void draw(Canvas& canvas) = 0;

    // Input, with points in window pixels from the top left. A view that takes no part in an
    // event leaves the default, which ignores it.
    virtual bool acceptsMouse() const { return false; }
    virtual bool acceptsFirstResponder() const { return false; }
    virtual void mouseDown(SDL_Point) {}
    virtual void mouseDragged(SDL_Point) {}
    // inside tells whether the button went up over the view.
    virtual void mouseUp(SDL_Point, bool /*inside*/) {}
    // The wheel turned steps notches (positive: away from the user) over the point.
    virtual void mouseWheel(SDL_Point, int /*steps*/) {}
    virtual void keyDown(SDL_KeyboardEvent const&) {}
    virtual void keyUp(SDL_KeyboardEvent const&) {}
    virtual void textInput(char const* /*utf8*/) {}
    virtual void becameFirstResponder() {}
    virtual void resignedFirstResponder() {}

protected:
    // Stores the value and asks for a redraw, only when it differs from the one held.
    template <class T>
    void update(T& field, T value)
    {
        if (field == value)
            return;
        field = std::move(value);
        setNeedsDisplay();
    }

private:
    friend class Window;

    Frame m_frame;
    Window* m_window = nullptr;
};

} // namespace ui
