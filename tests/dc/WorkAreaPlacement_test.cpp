// Where a framed window goes so that it lies, frame and all, inside the desktop's work area.

#include "dc/SDL/WorkAreaPlacement.h"

#include <gtest/gtest.h>

namespace {

// One placement: the rectangle asked for, the frame's borders, the area and the expected result.
// Window rectangles leave out the frame.
struct Case {
    const char* what;
    SDL_Rect window;
    int borders[4];  // top, left, bottom, right
    SDL_Rect workArea;
    SDL_Rect placed;
};

// SDL_Rect has no comparison operator of its own in C++.
bool same(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

TEST(WorkAreaPlacement, TheFrameEndsInsideTheWorkArea)
{
    // With borders of 20, 1, 1, 1 the screen-sized window shrinks to 1024 - 2 = 1022 by 768 - 21 =
    // 747. One that fits is only moved: 1024 - 400 = 624 and 768 - 300 = 468. In the last case 40
    // - 60 is negative, and the height stops at 1.
    const Case cases[] = {
        {"no window manager, the whole screen", {0, 0, 1024, 768}, {0, 0, 0, 0}, {0, 0, 1024, 768}, {0, 0, 1024, 768}},
        {"a title bar of 20 pushes the screen-sized window down", {0, 0, 1024, 768}, {20, 1, 1, 1}, {0, 0, 1024, 768},
         {1, 20, 1022, 747}},
        {"a panel at the top", {0, 0, 1440, 900}, {0, 0, 0, 0}, {0, 25, 1440, 850}, {0, 25, 1440, 850}},
        {"a window inside keeps its place", {320, 150, 800, 600}, {20, 1, 1, 1}, {0, 0, 1440, 900},
         {320, 150, 800, 600}},
        {"running off the right and bottom moves it back", {900, 700, 400, 300}, {20, 0, 0, 0}, {0, 0, 1024, 768},
         {624, 468, 400, 300}},
        {"left of and above the area", {-50, -10, 200, 100}, {20, 2, 2, 2}, {0, 25, 1024, 743}, {2, 45, 200, 100}},
        {"an area smaller than the borders", {0, 0, 100, 100}, {30, 0, 30, 0}, {0, 0, 100, 40}, {0, 30, 100, 1}},
    };
    for (const Case& c : cases) {
        const SDL_Rect placed = DCPlaceInWorkArea(c.window, c.borders, c.workArea);
        EXPECT_TRUE(same(placed, c.placed)) << c.what << ": " << placed.x << "," << placed.y << " " << placed.w << "x"
                                            << placed.h;
    }
}

} // namespace
