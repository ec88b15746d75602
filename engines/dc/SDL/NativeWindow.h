#pragma once
// What the host windows need of their native windows beyond SDL's own calls: activation, the
// redraw request, stacking without taking focus, minimising and the minimised title. Each takes
// the SDL window and does nothing for a null one. Main thread only, except where noted.

#include <SDL.h>

// The first data word of an exposed event that the redraw request pushed: the window's contents
// are still on screen and only what the host drew since the last refresh needs copying.
constexpr Sint32 DCOwnExposeMark = 0x44435258;

// True for an exposed window event pushed by nativeInvalidateWindow.
bool isOwnExpose(const SDL_WindowEvent& event);

// The largest width or height SDL makes a window with. X carries a size in 16 bits and refuses
// one whose low 16 bits are 0 with an error that ends the program, so host sizes reach SDL's
// window calls only through nativeWindowSide.
constexpr int NativeLargestSide = 16384;
// The side within 1 to NativeLargestSide.
int nativeWindowSide(long side);

// A clear background: X paints nothing under the store's pixels before they are copied.
void nativeSetWindowAttributes(SDL_Window* window);
// Raises the window and gives it the keyboard; text input restarts with its rectangle at x 0,
// y = the window's height, 200 x 200. The caller resets the input method's text first.
void nativeActiveWindow(SDL_Window* window);

// The delay of a redraw requested sinceRefresh milliseconds after the window's last refresh:
// 0 (at once) from 100 ms on, else what remains of the 100 ms.
Uint32 RedrawDelay(unsigned long long sinceRefresh);
// Requests a redraw of the window: an exposed event for its id, marked ours, pushed at once or
// after RedrawDelay by an SDL timer that does nothing else. A window destroyed meanwhile leaves
// an event whose id finds no window.
void nativeInvalidateWindow(SDL_Window* window, unsigned long long sinceRefresh);
// How the redraw request reaches the queue: (window id, delay in ms). Tests install their own;
// null restores the queue's. Returns the one replaced.
using DCExposeScheduler = void (*)(Uint32 windowId, Uint32 delay);
DCExposeScheduler SetDCExposeScheduler(DCExposeScheduler scheduler);

// Stacks the windows from the top down in the given order, hidden and minimised ones left out:
// the first is raised, each following one goes directly below the one before. Through X11 only
// (XRaiseWindow, XRestackWindows), which moves no keyboard focus; elsewhere nothing.
void nativeZOrderWindow(SDL_Window** windows, int count);

// The title X shows for the window while it is minimised (UTF-8).
void nativeSetMinimizedWindowTitle(SDL_Window* window, const char* utf8);
bool nativeIsWindowMinimized(SDL_Window* window);
void nativeMiniaturizeWindow(SDL_Window* window);
void nativeRestoreWindow(SDL_Window* window);
