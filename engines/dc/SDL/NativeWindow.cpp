/*
 * Adds to SDL's window calls what the host windows need, partly by talking to X11 directly. A
 * redraw request becomes a marked exposed event in SDL's queue, delayed so that redraws keep their
 * distance from the last refresh; isOwnExpose later tells it from an expose of the system. The
 * scheduler pointer is the only state kept here.
 */
#include "dc/SDL/NativeWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "dc/SDL/NativeX11.h"

namespace {

constexpr unsigned long long RedrawInterval = 100;

void pushExpose(Uint32 windowId)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = windowId;
    event.window.event = SDL_WINDOWEVENT_EXPOSED;
    event.window.data1 = DCOwnExposeMark;
    SDL_PushEvent(&event);
}

// Runs on SDL's timer thread: pushing an event is all it does (SDL_PushEvent is thread-safe).
Uint32 exposeLater(Uint32, void* param)
{
    pushExpose(static_cast<Uint32>(reinterpret_cast<uintptr_t>(param)));
    // Returning 0 ends the timer, so each request pushes one event.
    return 0;
}

// The id itself travels in the pointer argument, so there is nothing to free and no window pointer
// that could dangle. If the timer can't be made, the event is pushed at once rather than lost.
void queueExpose(Uint32 windowId, Uint32 delay)
{
    if (delay == 0 || SDL_AddTimer(delay, exposeLater, reinterpret_cast<void*>(static_cast<uintptr_t>(windowId))) == 0)
        pushExpose(windowId);
}

std::atomic<DCExposeScheduler> scheduler{nullptr};

} // namespace

bool isOwnExpose(const SDL_WindowEvent& event)
{
    return event.event == SDL_WINDOWEVENT_EXPOSED && event.data1 == DCOwnExposeMark;
}

int nativeWindowSide(long side)
{
    // Clamping happens while the value is still a long, before the narrowing: 0 becomes 1 and
    // 70000 becomes 16384.
    return static_cast<int>(std::clamp(side, 1L, static_cast<long>(NativeLargestSide)));
}

void nativeSetWindowAttributes(SDL_Window* window)
{
    NativeX11Window native;
    if (nativeX11Window(window, &native))
        XSetWindowBackgroundPixmap(native.display, native.window, None);
}

void nativeActiveWindow(SDL_Window* window)
{
    if (window == nullptr)
        return;
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    SDL_StopTextInput();
    SDL_StartTextInput();
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    SDL_Rect rect{0, height, 200, 200};
    SDL_SetTextInputRect(&rect);
}

Uint32 RedrawDelay(unsigned long long sinceRefresh)
{
    // A refresh 30 ms ago gives a delay of 70. The comparison comes first because the unsigned
    // subtraction would wrap beyond 100.
    return sinceRefresh >= RedrawInterval ? 0 : static_cast<Uint32>(RedrawInterval - sinceRefresh);
}

void nativeInvalidateWindow(SDL_Window* window, unsigned long long sinceRefresh)
{
    if (window == nullptr)
        return;
    const Uint32 id = SDL_GetWindowID(window);
    if (id == 0)
        return;
    // One load serves both the null test and the call, so a replacement in between can't turn the
    // call into one through null.
    DCExposeScheduler installed = scheduler.load();
    (installed != nullptr ? installed : queueExpose)(id, RedrawDelay(sinceRefresh));
}

DCExposeScheduler SetDCExposeScheduler(DCExposeScheduler replacement) { return scheduler.exchange(replacement); }

void nativeZOrderWindow(SDL_Window** windows, int count)
{
    if (windows == nullptr || count <= 0)
        return;
    _XDisplay* display = nullptr;
    std::vector<Window> stack;
    for (int i = 0; i < count; ++i) {
        NativeX11Window native;
        if (windows[i] == nullptr ||
            (SDL_GetWindowFlags(windows[i]) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0 ||
            !nativeX11Window(windows[i], &native))
            continue;
        if (display == nullptr)
            display = native.display;
        // One restack request goes to one display connection, so windows of another connection
        // than the first one found are left out.
        if (native.display == display)
            stack.push_back(native.window);
    }
    if (stack.empty())
        return;
    // XRestackWindows leaves the first window of the array where it is and places the others
    // beneath it, so that one has to be raised beforehand.
    XRaiseWindow(display, stack.front());
    if (stack.size() > 1)
        XRestackWindows(display, stack.data(), static_cast<int>(stack.size()));
    // Xlib buffers requests; without the flush the new order could wait for later traffic.
    XFlush(display);
}

void nativeSetMinimizedWindowTitle(SDL_Window* window, const char* utf8)
{
    NativeX11Window native;
    if (utf8 == nullptr || !nativeX11Window(window, &native))
        return;
    XSetIconName(native.display, native.window, utf8);
    // XSetIconName's property is Latin-1; window managers read the UTF-8 one first.
    const Atom name = XInternAtom(native.display, "_NET_WM_ICON_NAME", False);
    const Atom utf8String = XInternAtom(native.display, "UTF8_STRING", False);
    XChangeProperty(native.display, native.window, name, utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8), static_cast<int>(std::strlen(utf8)));
    XFlush(native.display);
}

bool nativeIsWindowMinimized(SDL_Window* window)
{
    return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0;
}

void nativeMiniaturizeWindow(SDL_Window* window)
{
    if (window != nullptr)
        SDL_MinimizeWindow(window);
}

void nativeRestoreWindow(SDL_Window* window)
{
    if (window != nullptr)
        SDL_RestoreWindow(window);
}
