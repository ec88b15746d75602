// The pasteboard side against another X11 program: xclip reads what the host put on the
// clipboard and puts text and pictures there for the host; ImageMagick reads and writes the
// picture files. Runs under xvfb (ctest's XclipUnderX11); with another video driver the tests
// are skipped.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Components/Clipboard/ClipboardFormats.h"
#include "Components/Clipboard/ClipboardGlobals.h"
#include "Components/Clipboard/ClipboardWatcher.h"
#include "platform/process/ChildProcess.h"
#include "tests/Components_Clipboard/support/MainThreadService.h"
#include "tests/Components_Clipboard/support/RecordedLog.h"
#include "tests/Components_Clipboard/support/RecordingClipboard.h"
#include "tests/Components_Clipboard/support/SdlAllocationWatch.h"
#include "tests/Components_Clipboard/support/BmpFiles.h"
#include "tests/support/Tools.h"

namespace {

using namespace clipboard;

constexpr auto Bound = std::chrono::seconds(20);

std::vector<unsigned char> unicodeBytes(std::u16string text)
{
    text.push_back(0);
    return unitsToBytes(text);
}

// A text of exactly `characters` units in the host's Unicode form, and what a paste gives of it:
// numbered lines of 64 units (a euro sign among them, three bytes in UTF-8), CR LF after each.
struct LargeText {
    std::vector<unsigned char> host;
    std::string pasted;
};

LargeText largeText(std::size_t characters)
{
    std::u16string units;
    units.reserve(characters + 1);
    std::string pasted;
    pasted.reserve(characters + characters / 16);
    for (std::size_t line = 0; units.size() < characters; ++line) {
        std::string text = std::to_string(line) + " ";
        text.resize(61, 'a' + static_cast<char>(line % 26));
        std::u16string row(text.begin(), text.end());
        row += u"\u20AC\r\n";
        row.resize(std::min(row.size(), characters - units.size()));
        units += row;
        for (char16_t unit : row) {
            if (unit == u'\u20AC')
                pasted += "\xE2\x82\xAC";
            else if (unit != u'\r')
                pasted += static_cast<char>(unit);
        }
    }
    units.push_back(0);
    return {unitsToBytes(units), pasted};
}

// A picture as 8-bit red, green and blue per pixel, the top row first.
struct RgbPicture {
    int width;
    int height;
    std::vector<unsigned char> rgb;
};

// Deterministic noise, which PNG cannot squeeze: a large picture stays a large file.
RgbPicture noise(int width, int height)
{
    RgbPicture picture{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height * 3)};
    std::uint32_t state = 12345;
    for (unsigned char& byte : picture.rgb) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(state >> 24);
    }
    return picture;
}

RgbPicture small()
{
    // Every channel of every pixel differs, so a swapped channel or a flipped row shows.
    return {3, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 200, 100, 50, 1, 2, 3}};
}

std::uint64_t getLe(std::vector<unsigned char> const& in, size_t at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint64_t>(in.at(at + i)) << (8 * i);
    return value;
}

// The host's bitmap form: the 80-byte header, then 32-bit rows bottom-up, each pixel blue,
// green, red and a spare byte.
std::vector<unsigned char> hostBitmap(RgbPicture const& picture)
{
    size_t const w = static_cast<size_t>(picture.width);
    size_t const h = static_cast<size_t>(picture.height);
    std::vector<unsigned char> dib(80 + 4 * w * h, 0);
    putLittleEndian(dib, 0, 80, 8);
    putLittleEndian(dib, 8, w, 8);
    putLittleEndian(dib, 16, h, 8);
    putLittleEndian(dib, 24, 1, 2);
    putLittleEndian(dib, 26, 32, 2);
    putLittleEndian(dib, 40, 4 * w * h, 8);
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            unsigned char const* rgb = &picture.rgb[(y * w + x) * 3];
            unsigned char* out = &dib[80 + ((h - 1 - y) * w + x) * 4];
            out[0] = rgb[2];
            out[1] = rgb[1];
            out[2] = rgb[0];
        }
    return dib;
}

// The bitmap's pixels as red, green and blue, the top row first.
std::vector<unsigned char> rgbOfHostBitmap(std::vector<unsigned char> const& dib, int width, int height)
{
    size_t const w = static_cast<size_t>(width);
    size_t const h = static_cast<size_t>(height);
    std::vector<unsigned char> rgb;
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            size_t const at = 80 + ((h - 1 - y) * w + x) * 4;
            rgb.insert(rgb.end(), {dib.at(at + 2), dib.at(at + 1), dib.at(at)});
        }
    return rgb;
}

// ImageMagick's reading of a picture file: red, green and blue per pixel, the top row first.
std::vector<unsigned char> rgbByImageMagick(std::string const& file, std::string const& raw, int width, int height)
{
    toolOutput({"convert", file, "-depth", "8", "rgb:" + raw});
    std::vector<unsigned char> rgb = readFileBytes(raw);
    EXPECT_EQ(rgb.size(), static_cast<size_t>(width) * height * 3);
    return rgb;
}

// What xclip reads from the clipboard selection. This process owns the selection, so it keeps
// pumping its X events (where SDL answers the request) and running the calls that the pictures'
// connection hands the main thread until xclip is done.
std::string clipboardByXclip(char const* target = nullptr)
{
    ChildProcess xclip;
    std::vector<std::string> arguments{"xclip", "-o", "-selection", "clipboard"};
    if (target != nullptr)
        arguments.insert(arguments.end(), {"-t", target});
    EXPECT_TRUE(xclip.start(arguments, ChildProcess::PipeOutput));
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

// xclip takes the selection with the picture file and serves it from the background until
// another owner takes it over.
void copyFileWithXclip(std::string const& file, char const* target)
{
    // No pipes: the background xclip would hold them open.
    ChildProcess xclip;
    ASSERT_TRUE(xclip.start({"xclip", "-i", "-selection", "clipboard", "-t", target, file}));
    EXPECT_EQ(ChildProcess::exitCode(xclip.wait()), 0);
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

    // Runs the watcher's rounds until it has posted more than `posted` times; the last post.
    PostedFormats awaitPostAfter(std::size_t posted)
    {
        auto deadline = std::chrono::steady_clock::now() + Bound;
        while (peer.posts().size() <= posted && std::chrono::steady_clock::now() < deadline)
            watcher.checkRound();
        std::vector<PostedFormats> const posts = peer.posts();
        EXPECT_GT(posts.size(), posted) << "no post within " << Bound.count() << " s";
        return posts.size() > posted ? posts.back() : PostedFormats{};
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

// Text from the host larger than the server's largest request (16 MiB under Xvfb) reaches xclip
// whole, by INCR; a text below it (15 MiB) after it, whole as before, through SDL again.
TEST_F(XclipUnderX11, LargeTextFromTheHostIsPastedWhole)
{
    for (std::size_t characters : {std::size_t{20} << 20, std::size_t{15} << 20}) {
        LargeText const text = largeText(characters);
        peer.contentsFormat = WinUnicodeText;
        peer.contents = text.host;
        hostPosts({WinUnicodeText});
        std::string const pasted = clipboardByXclip();
        EXPECT_EQ(pasted.size(), text.pasted.size()) << characters << " characters";
        EXPECT_TRUE(pasted == text.pasted) << characters << " characters";
        // The pasteboard reads back what it wrote, and the watcher does not post it back.
        EXPECT_TRUE(Pasteboard::general().readString() == text.pasted) << characters << " characters";
        watcher.checkRound();
        EXPECT_TRUE(peer.posts().empty()) << characters << " characters";
    }
}

// Text that xclip offers in pieces (INCR: above about 1 MB under Xvfb) reaches the host whole,
// 1.5 Mi and 4 Mi characters of it, as the host's Unicode text with CR LF line ends.
TEST_F(XclipUnderX11, LargeTextCopiedWithXclipReachesTheHostWhole)
{
    for (std::size_t characters : {std::size_t{3} << 19, std::size_t{4} << 20}) {
        LargeText const text = largeText(characters);
        ASSERT_GT(text.pasted.size(), std::size_t{1} << 20);
        copyWithXclip(text.pasted);
        EXPECT_EQ(awaitPostAfter(peer.posts().size()).formats, std::vector<unsigned int>{WinUnicodeText})
            << characters << " characters";
        std::vector<unsigned char> const posted = watcher.GetFullClipboardData(WinUnicodeText);
        EXPECT_EQ(posted.size(), text.host.size()) << characters << " characters";
        EXPECT_TRUE(posted == text.host) << characters << " characters";
    }
}

// A text one byte past the bound of a transfer: the host's clipboard is emptied in place of the
// older text (an empty post, nothing to read), and the reason is logged. xclip, whose last
// pieces the client drops as they come, finishes and serves the next reader whole.
TEST_F(XclipUnderX11, TextPastTheBoundEmptiesTheHostsClipboard)
{
    RecordedLog recorder;
    copyWithXclip("older");
    EXPECT_EQ(awaitPostAfter(peer.posts().size()).formats, std::vector<unsigned int>{WinUnicodeText});

    std::string const huge(DesktopText::MaxBytes + 1, 'x');
    copyWithXclip(huge);
    PostedFormats const post = awaitPostAfter(peer.posts().size());
    EXPECT_TRUE(post.arrays);
    EXPECT_TRUE(post.formats.empty());
    EXPECT_TRUE(watcher.GetFullClipboardData(WinUnicodeText).empty());
    EXPECT_TRUE(recorder->hasText(L"larger than 128 MiB")) << ::testing::PrintToString(recorder->texts());

    EXPECT_EQ(clipboardByXclip().size(), huge.size());
}

class PicturesUnderX11 : public XclipUnderX11 {
protected:
    // The host puts the picture on the clipboard; xclip pastes it in both file forms and
    // ImageMagick reads them.
    void expectHostPictureReachesXclip(RgbPicture const& picture)
    {
        peer.contentsFormat = WinBitmap;
        peer.contents = hostBitmap(picture);
        hostPosts({WinBitmap});
        for (char const* target : {"image/png", "image/bmp"}) {
            std::string const pasted = clipboardByXclip(target);
            std::string const file = folder.path(std::strcmp(target, "image/png") == 0 ? "pasted.png" : "pasted.bmp");
            writeFileBytes(file, std::vector<unsigned char>(pasted.begin(), pasted.end()));
            EXPECT_EQ(rgbByImageMagick(file, folder.path("pasted.rgb"), picture.width, picture.height), picture.rgb)
                << target;
        }
    }

    // ImageMagick makes a PNG of the picture, xclip copies it, and the watcher posts it to the
    // host as a 32-bit bitmap.
    void expectPngFromXclipReachesTheHost(RgbPicture const& picture)
    {
        std::string const size = std::to_string(picture.width) + "x" + std::to_string(picture.height);
        writeFileBytes(folder.path("copied.rgb"), picture.rgb);
        toolOutput({"convert", "-size", size, "-depth", "8", "rgb:" + folder.path("copied.rgb"), folder.path("copied.png")});
        copyFileWithXclip(folder.path("copied.png"), "image/png");
        auto deadline = std::chrono::steady_clock::now() + Bound;
        while (peer.posts().empty() && std::chrono::steady_clock::now() < deadline)
            watcher.checkRound();
        ASSERT_FALSE(peer.posts().empty());
        EXPECT_EQ(peer.posts().back().formats, std::vector<unsigned int>{WinBitmap});
        std::vector<unsigned char> const dib = watcher.GetFullClipboardData(WinBitmap);
        ASSERT_EQ(dib.size(), 80 + 4 * picture.rgb.size() / 3);
        EXPECT_EQ(getLe(dib, 0, 8), 80u);
        EXPECT_EQ(getLe(dib, 8, 8), static_cast<std::uint64_t>(picture.width));
        EXPECT_EQ(getLe(dib, 16, 8), static_cast<std::uint64_t>(picture.height));
        EXPECT_EQ(getLe(dib, 26, 2), 32u);
        EXPECT_EQ(rgbOfHostBitmap(dib, picture.width, picture.height), picture.rgb);
    }

    ScratchDirectory folder;
};

TEST_F(PicturesUnderX11, AHostPictureIsOfferedAsPngAndBmp)
{
    peer.contentsFormat = WinBitmap;
    peer.contents = hostBitmap(small());
    hostPosts({WinBitmap});
    std::string const targets = clipboardByXclip("TARGETS");
    EXPECT_NE(targets.find("image/png\n"), std::string::npos) << targets;
    EXPECT_NE(targets.find("image/bmp\n"), std::string::npos) << targets;
    // Other programs asking for text get none, rather than an empty text.
    ChildProcess text;
    ASSERT_TRUE(text.start({"xclip", "-o", "-selection", "clipboard"}, ChildProcess::PipeOutput));
    std::string out;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        out = text.readOutput();
        done = true;
    });
    EXPECT_TRUE(serviceMainThreadUntil([&] { return done.load(); }));
    reader.join();
    EXPECT_NE(ChildProcess::exitCode(text.wait()), 0);
    EXPECT_EQ(out, "");
}

TEST_F(PicturesUnderX11, AHostPictureReachesXclipPixelForPixel)
{
    expectHostPictureReachesXclip(small());
}

TEST_F(PicturesUnderX11, APngCopiedWithXclipReachesTheHostAsABitmap)
{
    expectPngFromXclipReachesTheHost(small());
}

// Another program offers only a BMP whose header claims 16000 x 16000 at 32 bits in 70 bytes:
// the watcher's round refuses it without making the gigabyte surface it claims and posts
// nothing; the next picture copied reaches the host as before.
TEST_F(PicturesUnderX11, ALyingBmpFromAnotherProgramIsRefusedBeforeItsSurfaceIsMade)
{
    const std::vector<unsigned char> lying = bmpFile(16000, 16000, 32, 16);
    writeFileBytes(folder.path("lying.bmp"), lying);
    long long const before = Pasteboard::general().changeCount();
    copyFileWithXclip(folder.path("lying.bmp"), "image/bmp");
    auto deadline = std::chrono::steady_clock::now() + Bound;
    while (Pasteboard::general().changeCount() == before && std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_NE(Pasteboard::general().changeCount(), before);
    {
        SdlAllocationWatch watch;
        watcher.checkRound();
        EXPECT_LT(watch.largest(), 4u << 20);
    }
    EXPECT_TRUE(peer.posts().empty());
    expectPngFromXclipReachesTheHost(small());
}

// The host puts a bitmap on the clipboard that cannot be converted, one with the 40-byte header
// of a BMP file in place of its own 80-byte one: what xclip had put on the clipboard stays there,
// untouched, and nothing goes back to the host.
TEST_F(PicturesUnderX11, AHostBitmapThatDoesNotConvertLeavesXclipsTextInPlace)
{
    copyWithXclip("from xclip\n");
    awaitPostAfter(0);
    std::size_t const posted = peer.posts().size();
    std::vector<unsigned char> const bmp = bmpFile(2, 2, 32, 16);
    peer.contentsFormat = WinBitmap;
    peer.contents.assign(bmp.begin() + 14, bmp.end());
    hostPosts({WinBitmap});
    EXPECT_EQ(peer.getDataCalls, std::vector<unsigned int>{WinBitmap});
    EXPECT_EQ(clipboardByXclip(), "from xclip\n");
    watcher.checkRound();
    EXPECT_EQ(peer.posts().size(), posted);
}

// Both files exceed the server's request size, so they travel in pieces (INCR) each way.
TEST_F(PicturesUnderX11, PicturesLargerThanARequestTravelInPieces)
{
    RgbPicture const large = noise(640, 480);
    expectHostPictureReachesXclip(large);
    ASSERT_GT(readFileBytes(folder.path("pasted.png")).size(), 262144u);
    expectPngFromXclipReachesTheHost(large);
    ASSERT_GT(readFileBytes(folder.path("copied.png")).size(), 262144u);
}

// Another program that holds the selection with a text and counts the requests it answers.
class CountingOwner {
public:
    explicit CountingOwner(std::string text) : m_text(std::move(text))
    {
        m_display = XOpenDisplay(nullptr);
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        m_utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        m_targets = XInternAtom(m_display, "TARGETS", False);
        XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
        XSync(m_display, False);
        if (pipe(m_stop) == 0)
            m_thread = std::thread([this] { serve(); });
    }
    ~CountingOwner()
    {
        char const byte = 1;
        (void)!write(m_stop[1], &byte, 1);
        m_thread.join();
        close(m_stop[0]);
        close(m_stop[1]);
        XCloseDisplay(m_display);
    }
    int requests() const { return m_requests.load(); }

private:
    void serve()
    {
        pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        for (;;) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == SelectionRequest)
                    answer(event.xselectionrequest);
            }
            if (poll(fds, 2, -1) > 0 && fds[1].revents != 0)
                return;
        }
    }
    void answer(XSelectionRequestEvent const& request)
    {
        ++m_requests;
        XEvent reply{};
        reply.xselection = {SelectionNotify, 0, True, m_display, request.requestor, request.selection,
                            request.target, None, request.time};
        if (request.target == m_utf8) {
            XChangeProperty(m_display, request.requestor, request.property, m_utf8, 8, PropModeReplace,
                            reinterpret_cast<unsigned char const*>(m_text.data()), static_cast<int>(m_text.size()));
            reply.xselection.property = request.property;
        } else if (request.target == m_targets) {
            Atom const targets[] = {m_targets, m_utf8};
            XChangeProperty(m_display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char const*>(targets), 2);
            reply.xselection.property = request.property;
        }
        XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
        XFlush(m_display);
    }

    std::string m_text;
    Display* m_display;
    Window m_window;
    Atom m_clipboard, m_utf8, m_targets;
    std::atomic<int> m_requests{0};
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
};

// The watcher looks once a round and asks the owner only when the selection changed hands:
// ten rounds over an unchanged clipboard send the owner no request.
TEST_F(XclipUnderX11, AnUnchangedClipboardIsNotAskedAgain)
{
    CountingOwner owner("steady");
    watcher.checkRound();
    ASSERT_FALSE(peer.posts().empty());
    EXPECT_EQ(watcher.GetFullClipboardData(WinUnicodeText), unicodeBytes(u"steady"));
    int const first = owner.requests();
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 2);
    for (int round = 0; round < 10; ++round)
        watcher.checkRound();
    EXPECT_EQ(owner.requests(), first);
}

}  // namespace
