#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "Components/Clipboard/ClipboardBitmap.h"
#include "Components/Clipboard/ClipboardClientMAC.h"
#include "Components/Clipboard/ClipboardComponent.h"
#include "Components/Clipboard/ClipboardFormats.h"
#include "Components/Clipboard/ClipboardGlobals.h"
#include "Components/Clipboard/ClipboardWatcher.h"
#include "tests/Components_Clipboard/support/BmpFiles.h"
#include "tests/Components_Clipboard/support/MainThreadService.h"
#include "tests/Components_Clipboard/support/RecordedLog.h"
#include "tests/Components_Clipboard/support/RecordingClipboard.h"
#include "tests/Components_Clipboard/support/RecordingDesktop.h"

namespace {

using namespace clipboard;

std::vector<unsigned char> unicodeBytes(std::u16string text)
{
    text.push_back(0);
    return unitsToBytes(text);
}

PasteboardImage picture()
{
    PasteboardImage image;
    image.width = 2;
    image.height = 1;
    image.rgba = {1, 2, 3, 255, 4, 5, 6, 255};
    return image;
}

// A watcher over the general pasteboard (SDL's clipboard) whose peer, the component's
// interface, is a recording stand-in; the test drives its rounds.
class WatcherTest : public ::testing::Test {
protected:
    WatcherTest()
    {
        pasteboard.clearContents();
        SetPeer(&peer);
        watcher.checkRound();
    }
    ~WatcherTest() override { SetPeer(nullptr); }

    // Another program copies text.
    static void copyElsewhere(char const* text) { SDL_SetClipboardText(text); }

    Pasteboard& pasteboard = Pasteboard::general();
    RecordingClipboard peer;
    ClipboardWatcher watcher{pasteboard};
};

TEST_F(WatcherTest, CopiedTextIsPostedAsUnicodeOnceUntilItChanges)
{
    copyElsewhere("a\nb");
    watcher.checkRound();
    ASSERT_EQ(peer.posts().size(), 1u);
    EXPECT_EQ(peer.posts()[0].formats, std::vector<unsigned int>{13});
    EXPECT_EQ(watcher.GetFullClipboardData(13), unicodeBytes(u"a\r\nb"));
    // The contents are Unicode text: the plain text form is of another kind.
    EXPECT_TRUE(watcher.GetFullClipboardData(1).empty());

    watcher.checkRound();
    copyElsewhere("a\nb");
    watcher.checkRound();
    EXPECT_EQ(peer.posts().size(), 1u);

    copyElsewhere("other");
    watcher.checkRound();
    ASSERT_EQ(peer.posts().size(), 2u);
    EXPECT_EQ(watcher.GetFullClipboardData(13), unicodeBytes(u"other"));
}

TEST_F(WatcherTest, TextComesBeforeAPicture)
{
    pasteboard.clearContents();
    pasteboard.writeString("words");
    pasteboard.writeImage(picture());
    watcher.checkRound();
    ASSERT_EQ(peer.posts().size(), 1u);
    EXPECT_EQ(peer.posts()[0].formats, std::vector<unsigned int>{13});

    pasteboard.clearContents();
    pasteboard.writeImage(picture());
    watcher.checkRound();
    ASSERT_EQ(peer.posts().size(), 2u);
    EXPECT_EQ(peer.posts()[1].formats, std::vector<unsigned int>{8});
    EXPECT_EQ(watcher.GetFullClipboardData(8), imageToDib(picture()));
}

TEST_F(WatcherTest, AnnouncedHostContentsReplaceThePasteboardAndAreNotPostedBack)
{
    copyElsewhere("mine");
    watcher.checkRound();
    size_t posted = peer.posts().size();

    peer.contentsFormat = 13;
    peer.contents = unicodeBytes(u"x\r\ny\u00E9");
    unsigned int formats[] = {1, 13};
    watcher.postServerFormats(formats, 2);
    // Kept until the host's contents are fetched and converted.
    EXPECT_EQ(pasteboard.readString(), std::optional<std::string>("mine"));
    watcher.checkRound();
    EXPECT_EQ(peer.getDataCalls, std::vector<unsigned int>{13});
    EXPECT_EQ(pasteboard.readString(), std::optional<std::string>("x\ny\xC3\xA9"));
    watcher.checkRound();
    EXPECT_EQ(peer.posts().size(), posted);
}

TEST_F(WatcherTest, HostTextAndPicturesOfTheOtherKinds)
{
    struct Case {
        unsigned int format;
        std::vector<unsigned char> contents;
        std::optional<std::string> text;
        bool image;
    };
    std::vector<unsigned char> latin = {'c', 'a', 'f', 0xE9, '\r', '\n', 0};
    // Contents that do not convert, or none, leave the picture before them in place.
    for (Case const& c : {Case{1, latin, std::string("caf\xC3\xA9\n"), false},
                          Case{8, imageToDib(picture()), std::nullopt, true},
                          Case{8, {1, 2, 3}, std::nullopt, true}, Case{13, {}, std::nullopt, true}}) {
        peer.contentsFormat = c.format;
        peer.contents = c.contents;
        watcher.postServerFormats(&c.format, 1);
        watcher.checkRound();
        EXPECT_EQ(pasteboard.readString(), c.text) << c.format;
        EXPECT_EQ(pasteboard.readImage(), c.image ? std::optional<PasteboardImage>(picture()) : std::nullopt)
            << c.format;
    }
    EXPECT_TRUE(peer.posts().empty());
}

// A watcher test whose log is recorded.
class LoggedWatcherTest : public WatcherTest {
protected:
    RecordedLog recorder;
};

// Host items that cannot be converted, a bitmap with the 40-byte header of a BMP file in place
// of the host's 80-byte one among them, and a fetch that brings nothing: the client's text stays
// on the pasteboard (no clear, no change), nothing is posted back, and an unconverted item is
// logged.
TEST_F(LoggedWatcherTest, AHostItemThatDoesNotConvertLeavesThePasteboardAsItWas)
{
    copyElsewhere("kept");
    watcher.checkRound();
    size_t const posted = peer.posts().size();
    long long const count = pasteboard.changeCount();
    std::vector<unsigned char> const bmp = bmpFile(2, 2, 32, 16);
    struct Case {
        char const* what;
        unsigned int format;
        std::vector<unsigned char> contents;
        bool answers;
        bool logged;
    };
    for (Case const& c : {Case{"a 40-byte header", 8, {bmp.begin() + 14, bmp.end()}, true, true},
                          Case{"a bitmap cut short", 8, {1, 2, 3}, true, true},
                          Case{"no contents", 13, {}, false, false}}) {
        recorder->clear();
        peer.contentsFormat = c.format;
        peer.contents = c.contents;
        peer.getDataAnswers = c.answers;
        watcher.postServerFormats(&c.format, 1);
        watcher.checkRound();
        ASSERT_FALSE(peer.getDataCalls.empty());
        EXPECT_EQ(peer.getDataCalls.back(), c.format) << c.what;
        EXPECT_EQ(pasteboard.readString(), std::optional<std::string>("kept")) << c.what;
        EXPECT_FALSE(pasteboard.readImage()) << c.what;
        EXPECT_EQ(pasteboard.changeCount(), count) << c.what;
        EXPECT_EQ(recorder->hasText(L"format 8"), c.logged) << c.what;
        EXPECT_EQ(recorder->hasText(L"the local clipboard is left as it was"), c.logged) << c.what;
    }
    watcher.checkRound();
    EXPECT_EQ(peer.posts().size(), posted);
    EXPECT_EQ(watcher.GetFullClipboardData(13), unicodeBytes(u"kept"));
}

// Another program copies a text too large to take: in place of the older text the host gets an
// empty post and nothing to read, and the reason is logged once; the next copy, the older text
// again included, is posted as usual.
TEST(WatcherOverADesktop, ATextTooLargeToTakeEmptiesTheHostsClipboard)
{
    RecordedLog recorder;
    RecordingDesktop desktop;
    Pasteboard pasteboard{desktop};
    RecordingClipboard peer;
    SetPeer(&peer);
    ClipboardWatcher watcher{pasteboard};

    desktop.copyElsewhere("older");
    watcher.checkRound();
    ASSERT_EQ(peer.posts().size(), 1u);

    desktop.copyTooLargeElsewhere();
    watcher.checkRound();
    watcher.checkRound();
    ASSERT_EQ(peer.posts().size(), 2u);
    EXPECT_TRUE(peer.posts()[1].arrays);
    EXPECT_TRUE(peer.posts()[1].formats.empty());
    EXPECT_TRUE(watcher.GetFullClipboardData(13).empty());
    EXPECT_EQ(watcher.bufferKind(), 0u);
    EXPECT_EQ(recorder->responsesWithText(L"larger than 128 MiB"), 1);

    desktop.copyElsewhere("older");
    watcher.checkRound();
    ASSERT_EQ(peer.posts().size(), 3u);
    EXPECT_EQ(peer.posts()[2].formats, std::vector<unsigned int>{13});
    EXPECT_EQ(watcher.GetFullClipboardData(13), unicodeBytes(u"older"));
    SetPeer(nullptr);
}

TEST(ClipboardClientMAC, HostReadsTheClientsContentsInChunks)
{
    RecordingClipboard peer;
    SetPeer(&peer);
    ClipboardClientMAC side;
    ClipboardWatcher& watcher = ClipboardWatcher::instance();
    Pasteboard::general().clearContents();
    watcher.checkRound();
    SDL_SetClipboardText(std::string(75000, 'q').c_str());
    watcher.checkRound();

    unsigned int size = 0;
    ASSERT_TRUE(side.initData(13, nullptr, size));
    EXPECT_EQ(size, 150002u);
    EXPECT_TRUE(ClipboardComponent::HasCurrentClipboardDataBytes());
    EXPECT_EQ(side.readData(0, nullptr, size), 65535u);
    EXPECT_EQ(side.readData(131070, nullptr, size), 18932u);
    EXPECT_EQ(side.readData(size, nullptr, size), 0u);

    // A format of another kind: nothing to read, and the earlier contents are gone.
    EXPECT_FALSE(side.initData(8, nullptr, size));
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(ClipboardComponent::HasCurrentClipboardDataBytes());

    // The owner update posts the client's kind again.
    size_t posted = peer.posts().size();
    side.updateClipboardOwner(false);
    side.updateClipboardOwner(true);
    ASSERT_EQ(peer.posts().size(), posted + 1);
    EXPECT_EQ(peer.posts().back().formats, std::vector<unsigned int>{13});
    SetPeer(nullptr);
}

TEST(ClipboardClientMAC, StartPostsWatchesAndStops)
{
    RecordingClipboard peer;
    Pasteboard::general().clearContents();
    SDL_SetClipboardText("ready");
    {
        ClipboardClientMAC side;
        side.initClient(&peer, false);
        // The start-up thread asks the host to start, becomes the peer, posts kind 0 (no
        // arrays), and the watcher's first round, its pasteboard calls run here, posts the text.
        ASSERT_TRUE(serviceMainThreadUntil([&] { return peer.posts().size() >= 2; }));
        EXPECT_EQ(peer.initServerCalls, 1);
        EXPECT_EQ(GetPeer(), static_cast<IGenericClipboard*>(&peer));
        EXPECT_FALSE(peer.posts()[0].arrays);
        EXPECT_EQ(peer.posts()[1].formats, std::vector<unsigned int>{13});
        EXPECT_FALSE(IsFirstClientInit());
        EXPECT_TRUE(ClipboardWatcher::instance().isWatching());
        side.destroyClipboardWindow();
        EXPECT_FALSE(ClipboardWatcher::instance().isWatching());
        EXPECT_TRUE(IsFirstClientInit());

        // A host that carries the host flag gets no init-server request; the watcher starts again.
        peer.m_hostFlag = true;
        side.initClient(&peer, true);
        ASSERT_TRUE(serviceMainThreadUntil([&] { return peer.posts().size() >= 3; }));
        EXPECT_EQ(peer.initServerCalls, 1);
    }
    // The pasteboard side stopped the threads when it went.
    EXPECT_FALSE(ClipboardWatcher::instance().isWatching());
    SetPeer(nullptr);
}

}  // namespace
