// The pasteboard side against another X11 program: xclip reads what the host put on the
// clipboard and puts text there for the host. Runs under xvfb (ctest's XclipUnderX11); with
// another video driver the tests are skipped.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Components/Clipboard/ClipboardFormats.h"
#include "Components/Clipboard/ClipboardGlobals.h"
#include "Components/Clipboard/ClipboardWatcher.h"
#include "platform/process/ChildProcess.h"
#include "tests/Components_Clipboard/support/MainThreadService.h"
#include "tests/Components_Clipboard/support/RecordingClipboard.h"

namespace {

using namespace clipboard;

constexpr auto Bound = std::chrono::seconds(20);

std::vector<unsigned char> unicodeBytes(std::u16string text)
{
    text.push_back(0);
    return unitsToBytes(text);
}

// What xclip reads from the clipboard selection. This process owns the selection, so it keeps
// pumping its X events (where SDL answers the request) and running the calls that the pictures'
// connection hands the main thread until xclip is done.
std::string clipboardByXclip()
{
    ChildProcess xclip;
    EXPECT_TRUE(xclip.start({"xclip", "-o", "-selection", "clipboard"}, ChildProcess::PipeOutput));
    std::string out;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        out = xclip.readOutput();
        done = true;
    });
    EXPECT_TRUE(serviceMainThreadUntil([&] { return done.load(); })) << "xclip got no answer";
    if (!done)
        xclip.terminate();
    reader.join();
    EXPECT_EQ(ChildProcess::exitCode(xclip.wait()), 0);
    return out;
}

// xclip takes the selection with the text and serves it from the background until another
// owner takes it over.
void copyWithXclip(std::string const& text)
{
    ChildProcess xclip;
    ASSERT_TRUE(xclip.start({"xclip", "-i", "-selection", "clipboard"}, ChildProcess::PipeInput));
    ASSERT_TRUE(xclip.write(text.data(), text.size()));
    EXPECT_EQ(ChildProcess::exitCode(xclip.wait()), 0);
}

// A watcher over the desktop's clipboard whose peer stands for the host; the test drives its
// rounds.
class XclipUnderX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        char const* driver = SDL_GetCurrentVideoDriver();
        if (driver == nullptr || std::strcmp(driver, "x11") != 0)
            GTEST_SKIP() << "needs SDL on X11 (ctest runs these under xvfb)";
        SetPeer(&peer);
        watcher.checkRound();
    }
    void TearDown() override
    {
        // Taking the selection back ends a background xclip.
        Pasteboard::general().clearContents();
        SetPeer(nullptr);
    }

    // The host announces its formats; the watcher's next round fetches them.
    void hostPosts(std::vector<unsigned int> const& formats)
    {
        watcher.postServerFormats(formats.data(), static_cast<int>(formats.size()));
        watcher.checkRound();
    }

    RecordingClipboard peer;
    ClipboardWatcher watcher{Pasteboard::general()};
};

TEST_F(XclipUnderX11, UnicodeTextFromTheHostReachesXclipWithItsLineEnds)
{
    peer.contentsFormat = WinUnicodeText;
    peer.contents = unicodeBytes(u"Gr\u00FC\u00DFe\r\nE1");
    hostPosts({WinUnicodeText});
    EXPECT_EQ(clipboardByXclip(), "Gr\xC3\xBC\xC3\x9F" "e\nE1");
}

TEST_F(XclipUnderX11, UnicodeTextIsFetchedBeforePlainTextWhateverTheOrder)
{
    peer.contentsFormat = WinUnicodeText;
    peer.contents = unicodeBytes(u"caf\u00E9");
    hostPosts({WinUnicodeText, WinText});
    EXPECT_EQ(peer.getDataCalls, std::vector<unsigned int>{WinUnicodeText});
    EXPECT_EQ(clipboardByXclip(), "caf\xC3\xA9");
}

TEST_F(XclipUnderX11, PlainTextFromTheHostIsWindows1252)
{
    peer.contentsFormat = WinText;
    peer.contents = {0x80, ' ', 'a', 0xE9, 0};
    hostPosts({WinText});
    EXPECT_EQ(clipboardByXclip(), "\xE2\x82\xAC a\xC3\xA9");
}

TEST_F(XclipUnderX11, TextCopiedWithXclipReachesTheHost)
{
    copyWithXclip("from xclip\n\xC3\xA9");
    auto deadline = std::chrono::steady_clock::now() + Bound;
    while (peer.posts().empty() && std::chrono::steady_clock::now() < deadline)
        watcher.checkRound();
    ASSERT_FALSE(peer.posts().empty());
    EXPECT_EQ(peer.posts().back().formats, std::vector<unsigned int>{WinUnicodeText});
    EXPECT_EQ(watcher.GetFullClipboardData(WinUnicodeText), unicodeBytes(u"from xclip\r\n\u00E9"));
}

}  // namespace
