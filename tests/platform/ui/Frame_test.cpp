/*
 * Checks, over a table of dialog layouts, how a frame measured from the bottom left becomes an SDL
 * rectangle measured from the top left.
 */
#include "platform/ui/Frame.h"

#include <gtest/gtest.h>

namespace {

struct Conversion {
    char const* what;
    ui::Frame frame;
    int contentHeight;
    // Only y changes: it is contentHeight - y - height, so the CONNECT button gets 100 - 10 - 25 =
    // 65.
    SDL_Rect expected;
};

// The frames of the connection dialog (400 x 100) and of the reconnect box (400 x 130).
Conversion const conversions[] = {
    {"CONNECT button", {230, 10, 100, 25}, 100, {230, 65, 100, 25}},
    {"CANCEL button of the dialog", {70, 10, 100, 25}, 100, {70, 65, 100, 25}},
    {"address field", {130, 57, 250, 20}, 100, {130, 23, 250, 20}},
    {"address label", {20, 50, 100, 27}, 100, {20, 23, 100, 27}},
    {"box's Cancel", {285, 15, 100, 40}, 130, {285, 75, 100, 40}},
    {"box's icon", {15, 80, 35, 35}, 130, {15, 15, 35, 35}},
    {"box's text", {60, 65, 320, 50}, 130, {60, 15, 320, 50}},
    {"whole content", {0, 0, 400, 100}, 100, {0, 0, 400, 100}},
};

TEST(Frame, BottomLeftFramesLandAtTheirTopLeftPlace)
{
    for (auto const& c : conversions) {
        // SDL_Rect has no operator==, so the members are compared singly.
        SDL_Rect const rect = ui::toWindowRect(c.frame, c.contentHeight);
        EXPECT_EQ(rect.x, c.expected.x) << c.what;
        EXPECT_EQ(rect.y, c.expected.y) << c.what;
        EXPECT_EQ(rect.w, c.expected.w) << c.what;
        EXPECT_EQ(rect.h, c.expected.h) << c.what;
    }
}

} // namespace
