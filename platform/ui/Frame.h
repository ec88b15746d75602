#pragma once
// Frames as the dialogs are laid out: x, y, width and height in points from the bottom-left
// corner of a window's content area, one point to a pixel. SDL counts from the top left.

#include <SDL2/SDL_rect.h>

namespace ui {

struct Frame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The frame as a rectangle from the top left of a content area contentHeight points tall:
// the top is contentHeight - y - height.
constexpr SDL_Rect toWindowRect(Frame const& frame, int contentHeight)
{
    return SDL_Rect{frame.x, contentHeight - frame.y - frame.height, frame.width, frame.height};
}

} // namespace ui
