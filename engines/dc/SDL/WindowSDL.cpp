/*
 * Mirrors a host window in a native SDL window while the base class keeps the software state.
 * create() makes the native window hidden, setVisible() records the wish to show it, and
 * verifyVisible() carries that out. Drawing runs in a cycle: invalidate() gathers damage and
 * requests one redraw, and validate() closes the cycle after the refresh. A null m_window means
 * there is no native window, and the methods then fall back to kept state or a desktop repaint.
 * Native changes that can cause focus or visibility events are made inside an EventSourceFrame.
 */
#include "dc/SDL/WindowSDL.h"

#include <atomic>
#include <string>

#include "dc/GlobalData.h"
#include "dc/RootWin.h"
#include "dc/SDL/EventHandlerSDL.h"
#include "dc/SDL/EventSource.h"
#include "dc/SDL/NativeWindow.h"
#include "dc/SDL/OwnFocus.h"
#include "dc/SDL/WindowMenus.h"
#include "dc/SessionData.h"
#include "dc/WcharToUTF8.h"
#include "jutl/LookAlikes.h"

namespace {

constexpr long TakesFocusStyle = 0x4;
constexpr int TextInputSide = 200;

// Null selects GetTickCount, so no clock has to be installed before the first window is made.
std::atomic<WindowSDL::Clock> redrawClock{nullptr};

} // namespace

WindowSDL::Clock WindowSDL::SetClock(Clock replacement) { return redrawClock.exchange(replacement); }

unsigned long long WindowSDL::now()
{
    Clock installed = redrawClock.load();
    return installed != nullptr ? installed() : GetTickCount();
}

WindowSDL::~WindowSDL()
{
    // The watch, menu entry and view are released while the SDL window still exists; only then is
    // it destroyed.
    if (m_window != nullptr)
        SDL_DestroyWindow(releaseNative());
}

SDL_Window* WindowSDL::releaseNative()
{
    m_goneWatch.reset();
    DCWindowMenus().destroyMenu(m_windowId);
    m_view.reset();
    SDL_Window* native = m_window;
    m_window = nullptr;
    return native;
}

void WindowSDL::nativeWindowGone()
{
    // The SDL window is not destroyed here, only detached, since its X window no longer exists.
    SDL_Window* gone = releaseNative();
    // SDL keeps its record (see x11::WindowGoneWatch); events that still name it, such as a
    // redraw timer's, must not find this object.
    SDL_SetWindowData(gone, ClassKey, nullptr);
    SDL_SetWindowData(gone, IdKey, nullptr);
    m_visible = false;
    m_showRequested = false;
}

WindowSDL* WindowSDL::of(SDL_Window* window)
{
    return window == nullptr ? nullptr : static_cast<WindowSDL*>(SDL_GetWindowData(window, ClassKey));
}

SessionData* WindowSDL::session() const
{
    GlobalData* registry = GlobalData::findGlobalData();
    // Looked up on each call and null once the session is not registered, so callers test the
    // result.
    return registry != nullptr ? registry->findSessionData(m_sessionId) : nullptr;
}

bool WindowSDL::create(int id, AbstractWindow* owner, long applicationId, long style, long flags)
{
    // The base runs first because the native window is made from the bounds and session id it
    // keeps. A repeated create leaves an existing native window in place.
    WindowRIP::create(id, owner, applicationId, style, flags);
    if (m_window != nullptr || !IsLooseWindows(m_sessionId) || IsScreenOnly(m_sessionId))
        return true;
    {
        EventSourceFrame frame;
        m_takesFocus = (style & TakesFocusStyle) != 0;
        Uint32 kind = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
        if (!m_takesFocus)
            kind |= SDL_WINDOW_TOOLTIP;
        m_window = SDL_CreateWindow("", m_bounds[0], m_bounds[1], nativeWindowSide(m_bounds[2]),
                                    nativeWindowSide(m_bounds[3]), kind);
        // Failure to make the native window is not an error for the caller: the object goes on
        // with software state only.
        if (m_window == nullptr)
            return true;
        m_lastRefresh = now();
        m_view.emplace(m_window);
        SDL_SetWindowData(m_window, ClassKey, this);
        // SDL holds the address of the member, not a copy of the id, so this data must not be read
        // after the object is gone.
        SDL_SetWindowData(m_window, IdKey, &m_windowId);
        m_goneWatch.emplace(m_window, [this] { nativeWindowGone(); });
    }
    nativeSetWindowAttributes(m_window);
    DCWindowMenus().initMenu(m_systemMenu, m_windowId);
    return true;
}

// Recognises a window that overhangs the first monitor's work area on all four sides, and trims it
// vertically only. With a work area of 0..1920 by 40..1040, a window at (-8, 32) of 1936 x 1016
// becomes (-8, 40) of 1936 x 1000. The comparisons are strict, so touching a single edge is enough
// to leave the window as it is.
bool WindowSDL::fitsWorkArea(int x, int y, int width, int height, SDL_Rect* fitted) const
{
    SessionData* state = session();
    if (state == nullptr || state->getMonitorCount() == 0)
        return false;
    // The stored work area's right and bottom edges are exclusive.
    const DCRect& work = state->getWorkAreas()[0];
    if (!(work.left > x && work.right < static_cast<long>(x) + width && work.top > y && work.bottom < static_cast<long>(y) + height))
        return false;
    *fitted = SDL_Rect{x, static_cast<int>(work.top), width, static_cast<int>(work.bottom - work.top)};
    return true;
}

bool WindowSDL::setBounds(long x, long y, long width, long height)
{
    const int oldX = m_bounds[0], oldY = m_bounds[1], oldWidth = m_bounds[2], oldHeight = m_bounds[3];
    WindowRIP::setBounds(x, y, width, height);
    // Compared with what the base stored, not with the arguments, so only a real change of the
    // kept bounds counts.
    const bool moved = m_bounds[0] != oldX || m_bounds[1] != oldY;
    bool resized = m_bounds[2] != oldWidth || m_bounds[3] != oldHeight;
    if (m_window == nullptr) {
        if (m_visible)
            repaintDesktop();
        return true;
    }
    // A minimised window takes the new bounds into its kept state only; its native geometry is not
    // touched.
    if (IsLooseWindows(m_sessionId) && nativeIsWindowMinimized(m_window))
        return true;
    if (SessionData* state = session()) {
        // The moving rectangle has inclusive edges: x 100 with width 50 gives a right edge of 149.
        const DCRect old{oldX, oldY, static_cast<long>(oldX) + oldWidth - 1, static_cast<long>(oldY) + oldHeight - 1};
        state->setMovingWindow(&old);
    }
    const bool sized = m_bounds[2] != 0 && m_bounds[3] != 0;
    // A window with no width or no height becomes a 1 x 1 window at ParkedX, keeping its y.
    SDL_Rect used = sized ? SDL_Rect{m_bounds[0], m_bounds[1], m_bounds[2], m_bounds[3]}
                          : SDL_Rect{ParkedX, m_bounds[1], 1, 1};
    // A parked window that gets a size leaves the parking place even at an unchanged position.
    const bool unparked = m_parked && sized;
    m_parked = !sized;
    if (sized && fitsWorkArea(used.x, used.y, used.w, used.h, &used)) {
        SDL_SetWindowPosition(m_window, used.x, used.y);
        // The fitted height can differ from the native one even when the host's size has not
        // changed, so the size is set again.
        resized = true;
    } else if (moved || unparked || !sized) {
        SDL_SetWindowPosition(m_window, used.x, used.y);
    }
    if (resized)
        SDL_SetWindowSize(m_window, nativeWindowSide(used.w), nativeWindowSide(used.h));
    if (SDL_GetKeyboardFocus() == m_window) {
        // The text input area starts at the window's lower left corner, in window coordinates, so
        // that an input method's list does not cover the content.
        SDL_Rect input{0, used.h, TextInputSide, TextInputSide};
        SDL_SetTextInputRect(&input);
    }
    return true;
}

bool WindowSDL::setVisible(bool show, bool)
{
    if (m_window == nullptr) {
        const bool hidden = m_visible && !show;
        m_visible = show;
        if (hidden)
            repaintDesktop();
        return true;
    }
    if (show) {
        m_showRequested = true;
        // A window without a size has no area for the host to draw into, so it does not wait for
        // the first drawing.
        if (m_bounds[2] == 0 || m_bounds[3] == 0)
            verifyVisible();
    } else {
        // A hide that comes before the first drawing just cancels the pending show; the native
        // window was never mapped.
        m_showRequested = false;
        if (m_visible) {
            m_visible = false;
            EventSourceFrame frame(m_window);
            SDL_HideWindow(m_window);
        }
    }
    DCWindowMenus().menuVisibility(m_windowId, show);
    return true;
}

// Acts at most once for each request to show. Later calls find the request cleared and do nothing,
// so it can be called for every drawing.
void WindowSDL::verifyVisible()
{
    if (m_showRequested && !m_visible && m_window != nullptr) {
        m_visible = true;
        EventSourceFrame frame(m_window);
        SDL_ShowWindow(m_window);
        // Showing may give the window the keyboard focus (without a window manager SDL does).
        OwnFocus::given(m_window);
    }
    m_showRequested = false;
}

bool WindowSDL::activate(bool active)
{
    if (m_window == nullptr)
        return true;
    {
        EventSourceFrame frame(m_window);
        // A window that becomes active starts without the composition of the one before.
        EventHandlerSDL::ClientIME_ResetText();
        nativeActiveWindow(m_window);
        OwnFocus::given(m_window);
    }
    return WindowRIP::activate(active);
}

bool WindowSDL::setState(int state)
{
    if (m_window == nullptr)
        return true;
    // Only entering state 1 and going from 1 to 0 touch the native window; other changes are just
    // recorded.
    if (state == 1 && m_state != 1) {
        EventSourceFrame frame(m_window);
        nativeMiniaturizeWindow(m_window);
    } else if (state == 0 && m_state == 1) {
        EventSourceFrame frame(m_window);
        nativeRestoreWindow(m_window);
    }
    m_state = state;
    return true;
}

bool WindowSDL::setTitle(wchar_t* title)
{
    if (m_window == nullptr || title == nullptr)
        return true;
    // The first call has no buffer and gives the size to allocate; the second writes the text into
    // it.
    std::string utf8(wchar_to_UTF8(title, nullptr), '\0');
    wchar_to_UTF8(title, utf8.data());
    SDL_SetWindowTitle(m_window, utf8.c_str());
    nativeSetMinimizedWindowTitle(m_window, utf8.c_str());
    DCWindowMenus().updateMenuTitle(m_windowId, utf8.c_str());
    return true;
}

bool WindowSDL::setIcon(AbstractgfxSurface* image, AbstractgfxSurface* mask)
{
    return m_window == nullptr || WindowRIP::setIcon(image, mask);
}

void WindowSDL::doneMovingWindow()
{
    if (m_window != nullptr) {
        if (SessionData* state = session())
            state->resetMovingWindow();
    } else if (m_visible) {
        repaintDesktop();
    }
}

// The damage is one bounding rectangle: (0, 0, 10, 10) followed by (20, 5, 30, 15) gives 0, 0 with
// size 30 x 15, including the gap between. An empty rectangle adds no damage but still requests a
// redraw.
void WindowSDL::invalidate(int left, int top, int right, int bottom)
{
    if (left < right && top < bottom) {
        const SDL_Rect rect{left, top, right - left, bottom - top};
        if (m_damage)
            SDL_UnionRect(&*m_damage, &rect, &*m_damage);
        else
            m_damage = rect;
    }
    // Further damage joins the redraw already requested; validate() clears the flag.
    if (m_redrawPending)
        return;
    m_redrawPending = true;
    const unsigned long long time = now();
    // The elapsed time is unsigned, so a clock that has gone back, for instance after SetClock(),
    // is passed as 0 and does not wrap to a huge value.
    nativeInvalidateWindow(m_window, time >= m_lastRefresh ? time - m_lastRefresh : 0);
}

void WindowSDL::validate()
{
    m_lastRefresh = now();
    m_redrawPending = false;
    m_damage.reset();
}

// The window's menu entry is made in create() together with the native window, so the menu
// operations do nothing without one. The second argument of updateMenuItem tells an insertion
// (false) from a change to an existing item (true).
void WindowSDL::DCInsertMenuItem(unsigned int item, bool byPosition, tagMENUITEMINFOW* info)
{
    if (m_window != nullptr)
        DCWindowMenus().updateMenuItem(m_windowId, false, item, byPosition, info);
}

void WindowSDL::DCSetMenuItemInfo(unsigned int item, bool byPosition, tagMENUITEMINFOW* info)
{
    if (m_window != nullptr)
        DCWindowMenus().updateMenuItem(m_windowId, true, item, byPosition, info);
}

void WindowSDL::DCDeleteMenuItem(unsigned int item, unsigned int flags)
{
    if (m_window != nullptr)
        DCWindowMenus().updateMenuDelete(m_windowId, item, flags);
}

// Removing and deleting have the same effect on the menu model.
void WindowSDL::DCRemoveMenuItem(unsigned int item, unsigned int flags)
{
    if (m_window != nullptr)
        DCWindowMenus().updateMenuDelete(m_windowId, item, flags);
}

void WindowSDL::DCEnableMenuItem(unsigned int item, unsigned int flags)
{
    if (m_window != nullptr)
        DCWindowMenus().updateMenuEnable(m_windowId, item, flags);
}

void WindowSDL::DCCheckMenuItem(unsigned int item, unsigned int flags)
{
    if (m_window != nullptr)
        DCWindowMenus().updateMenuChecked(m_windowId, item, flags);
}

void WindowSDL::DCSetMenuDefaultItem(unsigned int item, unsigned int byPosition)
{
    if (m_window != nullptr)
        DCWindowMenus().updateMenuDefault(m_windowId, item, byPosition);
}
