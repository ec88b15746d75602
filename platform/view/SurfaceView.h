#pragma once
// A view: the part of a window that shows an image. Presenting copies damaged rectangles of the
// image into the window's SDL surface and puts only those rectangles on screen. The view is kept
// in the window's data, so whoever holds the window finds it.

#include <SDL.h>

#include <vector>

namespace view {

class SurfaceView {
public:
    // The window data key under which a window's view is kept.
    static constexpr const char* DataKey = "View";

    // Attaches to the window (not owned); the window's data names the view until it is destroyed.
    explicit SurfaceView(SDL_Window* window);
    ~SurfaceView();
    SurfaceView(const SurfaceView&) = delete;
    SurfaceView& operator=(const SurfaceView&) = delete;

    // The view kept in the window's data; null for a window without one.
    static SurfaceView* of(SDL_Window* window);

    // Copies each damaged rectangle of image (image coordinates) to the window, image point
    // (x, y) landing at window point (x - origin.x, y - origin.y), clipped to the image and the
    // window, and updates just those window rectangles on screen. The image's fourth byte is
    // copied without blending. Returns the window rectangles updated (none when nothing lies in
    // both); the window's surface is fetched anew each time, so a resize is followed.
    std::vector<SDL_Rect> present(SDL_Surface* image, const std::vector<SDL_Rect>& damaged, SDL_Point origin);

    SDL_Window* window() const { return m_window; }

private:
    SDL_Window* m_window;
};

} // namespace view
