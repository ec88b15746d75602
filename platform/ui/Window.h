#pragma once
// A native window drawn in software: an SDL window whose surface shows the window's views
// over a plain background. Made hidden; show() centres, shows and draws it. It redraws only
// after something it shows has changed. Main thread only.
//
// Ownership: whoever makes a window holds it; while an event is handled the toolkit holds it
// too, so a handler may let go of its window (or close it) safely. Closing destroys the SDL
// window at once; the views stay until the object goes.

#include "platform/ui/View.h"

#include <SDL2/SDL.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class Window : public std::enable_shared_from_this<Window> {
public:
    // A hidden window with a content area of width x height points. A closable window closes
    // by its close box; another ignores the close box. Throws std::runtime_error with SDL's
    // text when SDL cannot make the window.
    static std::shared_ptr<Window> create(std::string const& title, int width, int height, bool closable);
    // A hidden popup menu window without borders or title at (x, y) on the screen, which show()
    // leaves in its place. Throws as create.
    static std::shared_ptr<Window> createPopup(int x, int y, int width, int height);
    ~Window();
    Window(Window const&) = delete;
    Window& operator=(Window const&) = delete;

    // Adds a view, drawn above those added before it; the window owns it.
    template <class V, class... Arguments>
    V& add(Arguments&&... arguments)
    {
        auto view = std::make_unique<V>(std::forward<Arguments>(arguments)...);
        V& added = *view;
        adopt(std::move(view));
        return added;
    }

    // Centres the window on its screen (a popup stays where it was made), shows it above the
    // others with the keyboard focus, and draws it. A popup notes the window that had the focus.
    void show();
    // Hides the window and stops drawing it until the next show(); it stays open, with its SDL
    // window and its views. For a window that is shown again and again, such as a popup menu:
    // SDL addresses its own wake-ups to its newest window, which therefore must outlive them.
    // A popup that still holds the focus gives it back to focusToReturn().
    void hide();
    // The shown window that a popup's hide() gives the keyboard focus back to: the one that had it
    // when the popup was shown. Null for other windows, when that window is gone or hidden, or
    // when the popup has lost the focus to another.
    SDL_Window* focusToReturn() const;
    bool isShown() const { return m_window != nullptr && !m_hidden; }
    // Moves and resizes a popup (screen coordinates) for its next showing. Does nothing to
    // other windows.
    void placePopup(int x, int y, int width, int height);
    // Removes every view, for a window that is filled anew; not while one of its views handles
    // an event.
    void removeViews();
    // Closes the window: calls the close handler (once, whatever the cause) and destroys the
    // SDL window. Later calls do nothing.
    void close();
    bool isOpen() const { return m_window != nullptr; }
    // Called when the window closes, by its close box or by close().
    void setCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }
    // Called when the user cancels the window: Escape, and for a shown popup also a press of a
    // mouse button outside it and the loss of the keyboard focus it had. The handler decides
    // (it hides or closes the window); a window without one ignores them.
    void setCancelHandler(std::function<void()> handler) { m_cancelHandler = std::move(handler); }
    // Keys that cancel the window besides Escape (a popup's own chord, which toggles it).
    void setCancelKeys(std::function<bool(SDL_Keysym const&)> cancels) { m_cancelKeys = std::move(cancels); }
    // Cancels the window as the user does (its cancel handler, if any).
    void cancel();
    bool isPopup() const { return m_popup; }

    // The view that receives keys and typed text; null gives the focus up.
    void makeFirstResponder(View* view);
    View* firstResponder() const { return m_firstResponder; }

    Uint32 id() const { return m_id; }
    SDL_Window* sdlWindow() const { return m_window; }
    std::string title() const;
    int contentWidth() const { return m_width; }
    int contentHeight() const { return m_height; }

    // The topmost view whose frame holds the point (window pixels from the top left), or null.
    View* viewAt(SDL_Point point) const;

    void setNeedsDisplay();
    bool needsDisplay() const { return m_needsDisplay; }
    // Draws the window when something changed since it was last drawn.
    void displayIfNeeded();
    // How many times the window has been drawn.
    unsigned displayCount() const { return m_displayCount; }

    // One event for this window (the toolkit's dispatcher calls it); true when the window took
    // it. A popup leaves the release of a key that went down elsewhere (a modifier of its
    // opening chord) to the program.
    bool handle(SDL_Event const& event);

private:
    Window(SDL_Window* window, int width, int height, bool closable, bool popup = false);
    void adopt(std::unique_ptr<View> view);
    void display();
    void mouseButton(SDL_MouseButtonEvent const& event);
    void mouseWheel(SDL_MouseWheelEvent const& event);
    void windowEvent(SDL_WindowEvent const& event);
    bool key(SDL_KeyboardEvent const& event);
    // Ends a popup's hold on the pointer and hands over the presses not yet released.
    void letGo();

    SDL_Window* m_window;
    Uint32 m_id;
    int m_width;
    int m_height;
    bool m_closable;
    bool m_popup;
    bool m_needsDisplay = true;
    bool m_hidden;  // hidden by hide(), or a popup not yet shown
    unsigned m_displayCount = 0;
    std::vector<std::unique_ptr<View>> m_views;
    View* m_firstResponder = nullptr;
    View* m_tracking = nullptr;  // the view that the pressed mouse button went down on
    std::function<void()> m_closeHandler;
    std::function<void()> m_cancelHandler;
    std::function<bool(SDL_Keysym const&)> m_cancelKeys;
    // A popup's hold on the focus: the window that had it (SDL id, 0: none to give back), whether
    // the popup has had it since it was shown, and whether it holds the pointer.
    Uint32 m_focusTakenFrom = 0;
    bool m_focused = false;
    bool m_capturing = false;
    // What went down in this window and has not come up yet.
    std::set<SDL_Scancode> m_pressedKeys;
    Uint32 m_pressedButtons = 0;
};

} // namespace ui
