#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>

#include "platform/pasteboard/DesktopClipboard.h"
#include "platform/pasteboard/Pasteboard.h"

namespace {

// Runs with whichever SDL video driver the program was started with: the dummy one in the
// normal run, X11 when ctest runs it under xvfb.
TEST(Pasteboard, TextGoesThroughTheDesktopClipboardAndChangesAreCounted)
{
    char const* wanted = std::getenv("SDL_VIDEODRIVER");
    ASSERT_NE(wanted, nullptr);
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), wanted);

    Pasteboard pasteboard{DesktopClipboard::sdl()};
    long long cleared = pasteboard.clearContents();
    EXPECT_EQ(pasteboard.changeCount(), cleared);
    EXPECT_FALSE(pasteboard.readString());

    // Writing after a clear is no change; the text is on the desktop's clipboard.
    pasteboard.writeString("caf\xC3\xA9\nline");
    EXPECT_EQ(pasteboard.changeCount(), cleared);
    EXPECT_EQ(pasteboard.readString(), std::optional<std::string>("caf\xC3\xA9\nline"));
    char* system = SDL_GetClipboardText();
    EXPECT_STREQ(system, "caf\xC3\xA9\nline");
    SDL_free(system);

    // Another program's copy is a change, and it replaces a picture kept here.
    PasteboardImage image;
    image.width = 1;
    image.height = 1;
    image.rgba = {9, 9, 9, 255};
    pasteboard.writeImage(image);
    EXPECT_EQ(pasteboard.readImage(), std::optional<PasteboardImage>(image));
    ASSERT_EQ(SDL_SetClipboardText("from elsewhere"), 0);
    // Under X11, SDL sends its taking of the selection with its next request to the server.
    EXPECT_TRUE(SDL_HasClipboardText());
    EXPECT_EQ(pasteboard.changeCount(), cleared + 1);
    EXPECT_EQ(pasteboard.readString(), std::optional<std::string>("from elsewhere"));
    EXPECT_FALSE(pasteboard.readImage());
    EXPECT_EQ(pasteboard.clearContents(), cleared + 2);
}

}  // namespace
