// The toolkit on a real X display: a screenshot of a window holds each control at its
// converted frame and the background everywhere else, and xdotool's clicks and keys reach
// the controls.

#include "platform/ui/Button.h"
#include "platform/ui/Events.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include "platform/process/ChildProcess.h"
#include "tests/platform/ui/screen/support/Screenshot.h"
#include "tests/platform/ui/support/EventPolling.h"
#include "tests/support/Tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

// Both colours are written as 0xRRGGBB, the form in which Screenshot::at gives a pixel.
constexpr std::uint32_t background = 0xECECEC;
constexpr std::uint32_t border = 0xA0A0A0;

// Runs xdotool with the arguments while handling SDL events, until done() or ten seconds.
bool driveUntil(std::vector<std::string> arguments, std::function<bool()> const& done)
{
    arguments.insert(arguments.begin(), "xdotool");
    // A child process, so that this thread stays free to handle the input xdotool produces.
    ChildProcess tool;
    EXPECT_TRUE(tool.start(arguments));
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    SDL_Event event;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        // When no event comes in time, the loop goes round and looks at done() and the deadline
        // again.
        if (nextEvent(event, 50))
            ui::handleEvent(event);
    }
    // Waited for only after the loop: blocking on the tool earlier would leave its clicks and keys
    // unhandled.
    EXPECT_EQ(ChildProcess::exitCode(tool.wait()), 0);
    // Asked once more, so that a condition met by the last event before the deadline still counts.
    return done();
}

// xdotool's arguments that move the pointer to the middle of the control and click there.
std::vector<std::string> clickOn(SDL_Rect const& window, SDL_Rect const& control)
{
    // With --sync the click waits until the pointer has moved. For the Cancel button at 285, 75 in
    // a window at 312, 319 the target is 312 + 285 + 50 = 647, 319 + 75 + 20 = 414.
    return {"mousemove", "--sync", std::to_string(window.x + control.x + control.w / 2),
            std::to_string(window.y + control.y + control.h / 2), "click", "1"};
}

// Joins two argument lists; xdotool carries out the commands of one call in order.
std::vector<std::string> operator+(std::vector<std::string> first, std::vector<std::string> const& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

TEST(ToolkitPixels, ControlsAtTheirFramesAndXInputReachesThem)
{
    ScratchDirectory scratch;
    std::string const bmp = scratch.path("icon.bmp");
    toolOutput({"convert", "-size", "16x16", "xc:#ff0000", "BMP3:" + bmp});

    auto window = ui::Window::create("Toolkit pixels", 400, 130, true);
    auto& image = window->add<ui::Image>(ui::Frame{15, 80, 35, 35}, bmp);
    auto& button = window->add<ui::Button>(ui::Frame{285, 15, 100, 40}, "CANCEL", "Cancel");
    auto& label = window->add<ui::Label>(ui::Frame{60, 65, 320, 50}, "The connection to a host with a long name was dropped. Trying to reconnect...");
    auto& field = window->add<ui::TextField>(ui::Frame{20, 15, 200, 20});
    field.setText("10.0.0.5");
    int clicks = 0;
    button.setAction([&](ui::Button&) { ++clicks; });
    window->show();
    // The screenshot reads the real screen, so the window must have been shown and drawn by now.
    settle();

    SDL_Rect const area = screenArea(window->sdlWindow());
    // These places hold for a window centred on a 1024 x 768 screen.
    EXPECT_EQ(area.x, (1024 - 400) / 2);
    EXPECT_EQ(area.y, (768 - 130) / 2);
    Screenshot const shot = Screenshot::take(area, screenshotPath("toolkit.png"));

    SDL_Rect const imageAt = image.bounds(), buttonAt = button.bounds(), labelAt = label.bounds(),
                   fieldAt = field.bounds();
    EXPECT_EQ(shot.strayPixelsOutside({imageAt, buttonAt, labelAt, fieldAt}, background), std::vector<std::string>{});
    EXPECT_EQ(shot.pixelsNotOf(imageAt, 0xFF0000), 0) << "the icon fills its frame";
    EXPECT_TRUE(shot.edgeIs(buttonAt, border));
    // The rectangle is shrunk by one pixel on each side to leave the border out; what differs from
    // the face colour inside it is the title.
    EXPECT_GT(shot.pixelsNotOf(SDL_Rect{buttonAt.x + 1, buttonAt.y + 1, buttonAt.w - 2, buttonAt.h - 2}, 0xFAFAFA), 20)
        << "the title is drawn";
    EXPECT_GT(shot.pixelsNotOf(labelAt, background), 200) << "two lines of text";
    EXPECT_TRUE(shot.edgeIs(fieldAt, border));

    EXPECT_TRUE(driveUntil(clickOn(area, buttonAt), [&] { return clicks == 1; }));
    // The click gives the field the focus, End puts the caret behind the text, BackSpace removes
    // the 5 and the typed 7 replaces it.
    EXPECT_TRUE(driveUntil(clickOn(area, fieldAt) + std::vector<std::string>{"key", "End", "BackSpace", "type", "7"},
                           [&] { return field.text() == "10.0.0.7"; }))
        << field.text();
}

} // namespace
