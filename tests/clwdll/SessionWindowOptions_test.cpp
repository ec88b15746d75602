// The window options read from an argument vector as a plain value, over a display area of the
// test's own: how the mode options combine in their order, which "-geometry" counts, what the
// value of "-kb" hides from the options, and a display too small to hold a window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clwdll/SessionWindowOptions.h"

namespace {

struct Expected {
    bool loose;
    bool framed;
    bool plugin;
    std::int32_t x, y;
    std::uint32_t width, height;
    unsigned long long handle;
    std::wstring layout;
};

struct Case {
    std::vector<char const*> arguments;
    DCDisplayArea display;
    Expected expected;
};

SessionWindowOptions read(std::vector<char const*> arguments, DCDisplayArea display)
{
    std::vector<char*> argv;
    for (char const* a : arguments)
        argv.push_back(const_cast<char*>(a));
    SessionWindowOptions options;
    options.readArguments(argv.data(), static_cast<int>(argv.size()), display);
    return options;
}

const DCDisplayArea Screen{0, 0, 1440, 900};

} // namespace

TEST(SessionWindowOptions, ReadArgumentsCombinesTheOptionsInTheirOrder)
{
    for (const Case& c : {
             // Modes: the later option decides, but "-plugin" keeps a desktop from framing.
             Case{{"-f", "-l"}, Screen, {true, true, false, 0, 0, 1440, 900, 0, L""}},
             Case{{"-l", "-f"}, Screen, {false, true, false, 0, 0, 1440, 900, 0, L""}},
             Case{{"-f", "-plugin"}, Screen, {false, false, true, 0, 0, 1440, 900, 0, L""}},
             Case{{"-plugin", "-desktop"}, Screen, {false, false, true, 0, 0, 1440, 900, 0, L""}},
             Case{{"-desktop", "-plugin"}, Screen, {false, false, true, 0, 0, 1440, 900, 0, L""}},
             Case{{"-WinHandle", "0", "-l"}, Screen, {true, false, false, 0, 0, 1440, 900, 0, L""}},
             // Only the first "-geometry" counts, in either of its spellings.
             Case{{"-geometry", "10x20x30x40", "-geometry", "800x600"}, Screen, {true, false, false, 10, 20, 30, 40, 0, L""}},
             Case{{"-geometry=10x20x30x40", "-geometry=800x600"}, Screen, {true, false, false, 10, 20, 30, 40, 0, L""}},
             // The value of "-kb" is no option of its own, whatever it spells.
             Case{{"-kb", "-f"}, Screen, {true, false, false, 0, 0, 1440, 900, 0, L"-f"}},
             Case{{"-kb", "-WinHandle", "5"}, Screen, {true, false, false, 0, 0, 1440, 900, 0, L"-WinHandle"}},
             // A display of no size still gives a window of one pixel, centred on nothing.
             Case{{}, DCDisplayArea{0, 0, 0, 0}, {true, false, false, 0, 0, 1, 1, 0, L""}},
             Case{{"-geometry", "800x600"}, DCDisplayArea{0, 0, 0, 0}, {true, false, false, 0, 0, 1, 1, 0, L""}},
         }) {
        std::string trace;
        for (char const* a : c.arguments)
            trace += std::string(a) + " ";
        SCOPED_TRACE(trace);
        const SessionWindowOptions options = read(c.arguments, c.display);
        EXPECT_EQ(options.looseWindows, c.expected.loose);
        EXPECT_EQ(options.framed, c.expected.framed);
        EXPECT_EQ(options.plugin, c.expected.plugin);
        EXPECT_EQ(options.rootX, c.expected.x);
        EXPECT_EQ(options.rootY, c.expected.y);
        EXPECT_EQ(options.rootWidth, c.expected.width);
        EXPECT_EQ(options.rootHeight, c.expected.height);
        EXPECT_EQ(options.embeddingWindowHandle, c.expected.handle);
        EXPECT_EQ(std::wstring(options.layoutText), c.expected.layout);
    }
}

