/*
 * Runs one SDL window from creation to close. Events enter through handle() and go to the view
 * under the pointer, the view being tracked or the first responder. setNeedsDisplay() just marks
 * the window; display() then redraws all views in one pass, from displayIfNeeded() or at once from
 * show(). hide() and close() wind down in the same order: first responder resigned, tracking
 * dropped, letGo(), then the SDL window hidden or destroyed. Popups add focus and pointer
 * bookkeeping that show() starts, windowEvent() updates and hide() ends.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Colour.h"
#include "platform/ui/SwallowedReleases.h"
#include "platform/ui/WindowRegistry.h"

#include <stdexcept>

namespace ui {

std::shared_ptr<Window> Window::create(std::string const& title, int width, int height, bool closable)
{
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_HIDDEN);
    if (window == nullptr)
        throw std::runtime_error(std::string("Cannot create the window: ") + SDL_GetError());
    std::shared_ptr<Window> made(new Window(window, width, height, closable));
    // Registered only once a shared_ptr owns the window, because the registry's look-ups lock
    // weak_from_this().
    registerWindow(*made);
    return made;
}

std::shared_ptr<Window> Window::createPopup(int x, int y, int width, int height)
{
    SDL_Window* window =
        SDL_CreateWindow("", x, y, width, height, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU);
    if (window == nullptr)
        throw std::runtime_error(std::string("Cannot create the window: ") + SDL_GetError());
    std::shared_ptr<Window> made(new Window(window, width, height, false, true));
    registerWindow(*made);
    return made;
}

// Only a popup starts with m_hidden set, so display() and shownPopups() pass it over until show().
Window::Window(SDL_Window* window, int width, int height, bool closable, bool popup)
    : m_window(window)
    , m_id(SDL_GetWindowID(window))
    , m_width(width)
    , m_height(height)
    , m_closable(closable)
    , m_popup(popup)
    , m_hidden(popup)
{
}

Window::~Window()
{
    // Dropped first, so that destruction never calls the close handler; close() then just releases
    // what is left.
    m_closeHandler = nullptr;
    close();
}

void Window::adopt(std::unique_ptr<View> view)
{
    // From here the view's bounds() and redraw requests reach this window. Appending it makes it
    // the last drawn and the first that viewAt() tries.
    view->m_window = this;
    m_views.push_back(std::move(view));
    setNeedsDisplay();
}

std::string Window::title() const
{
    return m_window != nullptr ? SDL_GetWindowTitle(m_window) : "";
}

void Window::show()
{
    if (m_window == nullptr)
        return;
    if (!m_popup)
        SDL_SetWindowPosition(m_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    // Noted before the popup takes the focus below, and only when it goes from hidden to shown: a
    // second show() would find the popup itself focused and forget the window to return to.
    if (m_popup && m_hidden) {
        SDL_Window* const focus = SDL_GetKeyboardFocus();
        m_focusTakenFrom = focus != nullptr && focus != m_window ? SDL_GetWindowID(focus) : 0;
        m_focused = false;
    }
    // Has to be cleared before display(), which returns early while it is set.
    m_hidden = false;
    SDL_ShowWindow(m_window);
    SDL_RaiseWindow(m_window);
    SDL_SetWindowInputFocus(m_window);
    display();
}

SDL_Window* Window::focusToReturn() const
{
    if (!m_popup || m_focusTakenFrom == 0)
        return nullptr;
    // The id is kept rather than the pointer, since that window may be destroyed while the popup
    // is up; the look-up then gives null.
    SDL_Window* const window = SDL_GetWindowFromID(m_focusTakenFrom);
    if (window == nullptr || (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0)
        return nullptr;
    return window;
}

void Window::hide()
{
    if (m_window == nullptr)
        return;
    makeFirstResponder(nullptr);
    m_tracking = nullptr;
    letGo();
    // Without a window manager the focus of a window that goes away rests on nothing: typing
    // would reach no window. The focus goes back before the popup goes, so it never rests there.
    if (SDL_Window* const back = focusToReturn())
        SDL_SetWindowInputFocus(back);
    m_focusTakenFrom = 0;
    // A focus loss handled after this finds the popup hidden and does not cancel it again.
    m_hidden = true;
    SDL_HideWindow(m_window);
}

void Window::letGo()
{
    if (m_capturing) {
        SDL_CaptureMouse(SDL_FALSE);
        m_capturing = false;
    }
    // Keys and buttons still down will come up when this window no longer handles them. Escape,
    // for example, cancels on the way down, and key() has already put it in m_pressedKeys by then.
    // Clearing both afterwards keeps a close() after hide() from handing the same presses over
    // twice.
    swallowReleases(m_pressedKeys, m_pressedButtons);
    m_pressedKeys.clear();
    m_pressedButtons = 0;
}

void Window::placePopup(int x, int y, int width, int height)
{
    if (m_window == nullptr || !m_popup)
        return;
    SDL_SetWindowPosition(m_window, x, y);
    SDL_SetWindowSize(m_window, width, height);
    // These must follow the SDL size: View::bounds() converts frames with the height, and
    // mouseButton() tests presses against both.
    m_width = width;
    m_height = height;
    setNeedsDisplay();
}

void Window::removeViews()
{
    // Both this and m_tracking point into m_views, so they are reset before the views are
    // destroyed; the responder can still be told that it resigned.
    makeFirstResponder(nullptr);
    m_tracking = nullptr;
    m_views.clear();
    setNeedsDisplay();
}

void Window::close()
{
    if (m_window == nullptr)
        return;
    // The handler may let go of the last outside reference.
    std::shared_ptr<Window> keep = weak_from_this().lock();
    makeFirstResponder(nullptr);
    m_tracking = nullptr;
    letGo();
    unregisterWindow(*this);
    SDL_DestroyWindow(m_window);
    // Null marks the window as closed. It is set before the handler runs, so a close() from within
    // the handler, or later from the destructor, returns at once.
    m_window = nullptr;
    if (auto handler = std::move(m_closeHandler))
        handler();
}

void Window::makeFirstResponder(View* view)
{
    // A view that refuses the focus leaves the present responder in place.
    if (view == m_firstResponder || (view != nullptr && !view->acceptsFirstResponder()))
        return;
    View* const previous = m_firstResponder;
    // Changed before the callbacks, so both views already see the new responder through
    // firstResponder().
    m_firstResponder = view;
    if (previous != nullptr)
        previous->resignedFirstResponder();
    if (view != nullptr)
        view->becameFirstResponder();
}

void Window::setNeedsDisplay()
{
    m_needsDisplay = true;
}

void Window::displayIfNeeded()
{
    if (m_needsDisplay)
        display();
}

void Window::display()
{
    if (m_window == nullptr || m_hidden)
        return;
    SDL_Surface* surface = SDL_GetWindowSurface(m_window);
    // m_needsDisplay stays set here, so the next displayIfNeeded() tries again.
    if (surface == nullptr)
        return;
    Canvas canvas(surface);
    canvas.fill(SDL_Rect{0, 0, surface->w, surface->h}, colours::windowBackground);
    for (auto const& view : m_views) {
        SDL_Rect const bounds = view->bounds();
        SDL_SetClipRect(surface, &bounds);
        view->draw(canvas);
    }
    SDL_SetClipRect(surface, nullptr);
    SDL_UpdateWindowSurface(m_window);
    // Reset after the drawing, so a request made from within draw() brings no further redraw.
    m_needsDisplay = false;
    ++m_displayCount;
}

View* Window::viewAt(SDL_Point point) const
{
    // Goes backwards through the drawing order, so where views overlap the one drawn on top wins.
    for (auto view = m_views.rbegin(); view != m_views.rend(); ++view) {
        SDL_Rect const bounds = (*view)->bounds();
        if (SDL_PointInRect(&point, &bounds))
            return view->get();
    }
    return nullptr;
}

void Window::mouseButton(SDL_MouseButtonEvent const& event)
{
    SDL_Point const point{event.x, event.y};
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        // Recorded before the test for a press outside, so that a cancel handler that hides or
        // closes the popup has letGo() hand this button over too.
        m_pressedButtons |= buttonBit(event.button);
        // A popup that holds the pointer hears of presses anywhere on the screen.
        SDL_Rect const content{0, 0, m_width, m_height};
        // The right and bottom edges are exclusive: for a popup of 200 x 100, a press at (199, 99)
        // is inside, while (200, 50) and (-1, 50) cancel it.
        if (m_popup && !m_hidden && !SDL_PointInRect(&point, &content)) {
            cancel();
            return;
        }
    } else {
        m_pressedButtons &= ~buttonBit(event.button);
    }
    if (event.button != SDL_BUTTON_LEFT)
        return;
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        View* view = viewAt(point);
        if (view == nullptr || !view->acceptsMouse())
            return;
        m_tracking = view;
        // A view that takes the mouse but not the focus passes the current responder, which
        // changes nothing.
        makeFirstResponder(view->acceptsFirstResponder() ? view : m_firstResponder);
        view->mouseDown(point);
        return;
    }
    // The release goes to the view that was pressed, wherever the pointer is now. Tracking ends
    // before the call, so mouseUp() may remove focus, hide or close without a stale pointer
    // staying behind.
    View* const tracked = m_tracking;
    m_tracking = nullptr;
    if (tracked == nullptr)
        return;
    SDL_Rect const bounds = tracked->bounds();
    tracked->mouseUp(point, SDL_PointInRect(&point, &bounds));
}

void Window::mouseWheel(SDL_MouseWheelEvent const& event)
{
    SDL_Point const point{event.mouseX, event.mouseY};
    View* view = viewAt(point);
    int steps = event.y;
    // Flipped scrolling reports the opposite sign: a y of -2 becomes 2 steps.
    if (event.direction == SDL_MOUSEWHEEL_FLIPPED)
        steps = -steps;
    if (view != nullptr && view->acceptsMouse() && steps != 0)
        view->mouseWheel(point, steps);
}

void Window::windowEvent(SDL_WindowEvent const& event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        if (m_closable)
            close();
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        setNeedsDisplay();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // SDL holds the pointer for the window with the keyboard focus: from now on presses on
        // no window come here too. (SDL 2 keeps the hold only when the pointer is over the popup
        // as it takes it; presses on the program's other windows are caught in Events.cpp.)
        if (m_popup && !m_hidden) {
            m_focused = true;
            // SDL_CaptureMouse returns 0 on success. A hold already taken is kept without asking
            // again, and after a failure the next focus gain tries anew.
            m_capturing = m_capturing || SDL_CaptureMouse(SDL_TRUE) == 0;
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // A loss that follows no gain of this showing is the late one of the showing before.
        if (m_popup && !m_hidden && m_focused) {
            m_focused = false;
            // Cleared before cancel(): another window has the focus now, and a handler that calls
            // hide() must not pull it back.
            m_focusTakenFrom = 0;
            cancel();
        }
        break;
    default:
        break;
    }
}

void Window::cancel()
{
    if (m_cancelHandler) {
        // The handler may let go of the last outside reference.
        std::shared_ptr<Window> keep = weak_from_this().lock();
        m_cancelHandler();
    }
}

bool Window::key(SDL_KeyboardEvent const& event)
{
    SDL_Scancode const scancode = event.keysym.scancode;
    if (event.type == SDL_KEYDOWN) {
        m_pressedKeys.insert(scancode);
        bool const cancels = event.keysym.sym == SDLK_ESCAPE || (m_cancelKeys && m_cancelKeys(event.keysym));
        // Without a cancel handler, Escape and the cancel keys reach the first responder like
        // other keys.
        if (cancels && m_cancelHandler)
            cancel();
        else if (m_firstResponder != nullptr)
            m_firstResponder->keyDown(event);
        return true;
    }
    bool const pressedHere = m_pressedKeys.erase(scancode) != 0;
    // An ordinary window goes on here and passes even a release whose press it never saw to its
    // first responder.
    if (!pressedHere && m_popup)
        return false;
    if (m_firstResponder != nullptr)
        m_firstResponder->keyUp(event);
    return true;
}

bool Window::handle(SDL_Event const& event)
{
    switch (event.type) {
    case SDL_WINDOWEVENT:
        windowEvent(event.window);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        mouseButton(event.button);
        break;
    case SDL_MOUSEMOTION:
        // Motion is reported only during a drag, and to the pressed view even when the pointer has
        // left it.
        if (m_tracking != nullptr)
            m_tracking->mouseDragged(SDL_Point{event.motion.x, event.motion.y});
        break;
    case SDL_MOUSEWHEEL:
        mouseWheel(event.wheel);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return key(event.key);
    case SDL_TEXTINPUT:
        if (m_firstResponder != nullptr)
            m_firstResponder->textInput(event.text.text);
        break;
    default:
        break;
    }
    return true;
}

} // namespace ui
