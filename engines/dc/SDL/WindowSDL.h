#pragma once
// A host window with a native window of its own (loose-window sessions): a hidden, borderless
// SDL window at the host's bounds that is shown when the host first draws into it, whose content
// view shows the part of the backing store under it, redrawn at most every 100 ms while the host
// draws. In other sessions the window keeps only the software window's state. When another X
// client destroys the native window, the window goes on as one without a native window: no
// later call reaches the gone window, and the host's requests on it change only the state kept.

#include <optional>

#include <SDL.h>

#include "dc/DCSystemMenu.h"
#include "dc/RIP/WindowRIP.h"
#include "platform/view/SurfaceView.h"
#include "platform/x11/WindowGoneWatch.h"

// The content view of a host window.
using VL_SDLView = view::SurfaceView;

class WindowSDL : public WindowRIP, public DCSystemMenu {
public:
    // The SDL window's data: the WindowSDL under ClassKey, a pointer to its window id under IdKey.
    static constexpr const char* ClassKey = "Window Class";
    static constexpr const char* IdKey = "Window Id";
    // A host window parked off every screen while it has no size.
    static constexpr int ParkedX = 10000;

    WindowSDL() = default;
    ~WindowSDL() override;

    // The software window's create; then, in a loose-window session that is not screen-only,
    // the hidden borderless SDL window (a tooltip window unless style bit 0x4 lets it take focus)
    // with its view and data, and the window's entry in the windows menu.
    bool create(int id, AbstractWindow* owner, long applicationId, long style, long flags) override;
    bool setBounds(long x, long y, long width, long height) override;
    bool setVisible(bool show, bool second) override;
    bool activate(bool active) override;
    bool setState(int state) override;
    // The UTF-8 title of the SDL window, its minimised window and its menu entry.
    bool setTitle(wchar_t* title) override;
    bool setIcon(AbstractgfxSurface* image, AbstractgfxSurface* mask) override;
    void verifyVisible() override;
    void doneMovingWindow() override;
    // Adds the rectangle (window coordinates, right and bottom exclusive) to what the next
    // refresh copies, and requests a redraw unless one is already on its way.
    void invalidate(int left, int top, int right, int bottom) override;
    // Records the refresh: the next invalidate starts a new cycle.
    void validate() override;

    // The host's menu operations on the window's entry in the windows menu.
    void DCInsertMenuItem(unsigned int item, bool byPosition, tagMENUITEMINFOW* info) override;
    void DCSetMenuItemInfo(unsigned int item, bool byPosition, tagMENUITEMINFOW* info) override;
    void DCDeleteMenuItem(unsigned int item, unsigned int flags) override;
    void DCRemoveMenuItem(unsigned int item, unsigned int flags) override;
    void DCEnableMenuItem(unsigned int item, unsigned int flags) override;
    void DCCheckMenuItem(unsigned int item, unsigned int flags) override;
    void DCSetMenuDefaultItem(unsigned int item, unsigned int byPosition) override;

    // The SDL window (null in sessions without native windows); owned.
    SDL_Window* getSDLWindow() const { return m_window; }
    bool takesFocus() const { return m_takesFocus; }
    // The union of the rectangles invalidated since the last refresh (window coordinates).
    std::optional<SDL_Rect> getDamage() const { return m_damage; }
    // The window object of an SDL window that a WindowSDL made; null for others.
    static WindowSDL* of(SDL_Window* window);

    // The millisecond clock of the redraw cycle (GetTickCount unless replaced; null restores
    // it). Returns the one replaced.
    using Clock = unsigned long long (*)();
    static Clock SetClock(Clock clock);

private:
    static unsigned long long now();
    class SessionData* session() const;
    bool fitsWorkArea(int x, int y, int width, int height, SDL_Rect* fitted) const;
    // Takes the native window out of the object: its watch, menu entry and view go; returns it.
    SDL_Window* releaseNative();
    // The native window was destroyed under the program: its menu entry, view and window data
    // go, no call reaches it any more, and the window is shown nowhere.
    void nativeWindowGone();

    SDL_Window* m_window = nullptr;
    std::optional<VL_SDLView> m_view;
    std::optional<x11::WindowGoneWatch> m_goneWatch;
    bool m_takesFocus = false;
    bool m_parked = false;
    unsigned long long m_lastRefresh = 0;
    std::optional<SDL_Rect> m_damage;
};
