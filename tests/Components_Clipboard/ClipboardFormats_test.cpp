/*
 * Checks how clipboard formats, line ends and text encodings are converted between the desktop and
 * the host, then the clipboard's recording functions and its server start flag. The conversion
 * tests pass literal values straight to the functions and share no state. The code page test takes
 * its expected bytes from a python3 process, so it needs that program. The recording test runs
 * between the component server's start and shutdown, and the flag test puts back the value it
 * changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Components/Clipboard/ClipboardFormats.h"
#include "tests/support/Tools.h"

namespace {

using namespace clipboard;

TEST(ClipboardFormats, KindsAndHostFormatsMapBothWays)
{
    struct Case {
        unsigned int kind;
        unsigned int format;
    };
    for (Case c : {Case{1, 1}, Case{2, 8}, Case{3, 13}}) {
        EXPECT_EQ(MacToWinClipboardFormat(c.kind), c.format);
        EXPECT_EQ(WinToMacClipboardFormat(c.format), c.kind);
    }
    // Neither direction knows these values, so both lookups give 0 and so does their sum. 7 and 14
    // sit right beside the known formats 8 and 13.
    for (unsigned int other : {0u, 4u, 7u, 14u, 0xC000u})
        EXPECT_EQ(MacToWinClipboardFormat(other) + WinToMacClipboardFormat(other), 0u) << other;
    EXPECT_TRUE(IsCustomClipboardFormat(0xC000));
    EXPECT_TRUE(IsCustomClipboardFormat(0xFFFF));
    EXPECT_FALSE(IsCustomClipboardFormat(0xBFFF));
    // The low 16 bits of 0x1C000 are 0xC000, so a check that cut the value to 16 bits would
    // wrongly accept it.
    EXPECT_FALSE(IsCustomClipboardFormat(0x1C000));
    EXPECT_FALSE(IsCustomClipboardFormat(13));
}

TEST(ClipboardFormats, LineEndsTowardsTheHost)
{
    struct Case {
        std::string mac;
        std::string host;
    };
    // The explicit lengths 4 and 5 keep the final NUL inside the strings, where a plain literal
    // would end before it. A line feed gains a carriage return only when none stands on either
    // side of it: "\n\r" stays as it is, while each feed of "\n\n" gets its own.
    for (Case const& c : {Case{std::string("a\nb\0", 4), std::string("a\r\nb\0", 5)},
                          Case{"a\r\nb", "a\r\nb"}, Case{"a\n\rb", "a\n\rb"}, Case{"\n", "\r\n"},
                          Case{"\n\n", "\r\n\r\n"}, Case{"x\r", "x\r"}, Case{"", ""}}) {
        EXPECT_EQ(MacToWinStringConvert(c.mac), c.host);
        // Widening char by char is enough here because the cases hold only ASCII, so one table
        // serves both functions.
        std::u16string wide(c.mac.begin(), c.mac.end());
        EXPECT_EQ(MacToWinUnicodeStringConvert(wide), std::u16string(c.host.begin(), c.host.end()));
    }
}

TEST(ClipboardFormats, LineEndsTowardsTheDesktop)
{
    // The length 9 takes in the NUL and "tail" behind it; the result must end at that NUL.
    EXPECT_EQ(WinToMacStringConvert(std::string("a\r\nb\0tail", 9)), "a\nb");
    // The last carriage return has no line feed after it and is dropped as well.
    EXPECT_EQ(WinToMacUnicodeStringConvert(u"a\r\nb\r"), u"a\nb");
    EXPECT_EQ(WinToMacUnicodeStringConvert(std::u16string(u"x\0y", 3)), u"x");
}

TEST(ClipboardFormats, TextEncodings)
{
    // One character for each UTF-8 length from one to four bytes; the last becomes a surrogate
    // pair in UTF-16.
    EXPECT_EQ(utf8ToUtf16("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), u"A\u00E9\u20AC\U0001F600");
    EXPECT_EQ(utf16ToUtf8(u"A\u00E9\u20AC\U0001F600"), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // Malformed input of either kind becomes U+FFFD.
    EXPECT_EQ(utf8ToUtf16("a\xC0\xAF" "b\xE2\x82"), u"a\uFFFD\uFFFDb\uFFFD\uFFFD");
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"z"), "\xEF\xBF\xBDz");
    // Units are laid out low byte first, so 0x20AC becomes AC 20.
    EXPECT_EQ(unitsToBytes(u"A\u20AC"), (std::vector<unsigned char>{0x41, 0x00, 0xAC, 0x20}));
    // The odd fifth byte makes no whole unit and is left out.
    EXPECT_EQ(bytesToUnits({0x41, 0x00, 0xAC, 0x20, 0x99}), u"A\u20AC");
}

// Plain host text is Windows-1252 both ways, checked against Python's cp1252 codec: every byte
// towards the desktop (the five bytes the code page leaves unassigned stand for the C1 control
// of the same number), and characters towards the host with "?" for what it lacks.
TEST(ClipboardFormats, PlainTextIsWindows1252AgainstPythonsCodec)
{
    std::vector<unsigned char> decoded = toolOutput(
        {"python3", "-c",
         "import sys\n"
         "for b in range(1, 256):\n"
         "    try: c = bytes([b]).decode('cp1252')\n"
         "    except UnicodeDecodeError: c = chr(b)\n"
         "    sys.stdout.buffer.write(c.encode('utf-8') + b'\\n')\n"});
    std::string expected(decoded.begin(), decoded.end());
    std::string ours;
    for (int b = 1; b < 256; ++b)
        ours += windows1252ToUtf8(std::string(1, static_cast<char>(b))) + "\n";
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(windows1252ToUtf8("\x80"), "\xE2\x82\xAC");

    // U+0081 must stay the last character: the search below takes the last "?" for it, after those
    // for the two characters the code page lacks.
    std::string text = "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xC5\x93 \xE2\x84\xA2 \xE4\xB8\xAD \xF0\x9F\x98\x80 \xC2\x81";
    std::vector<unsigned char> encoded = toolOutput(
        {"python3", "-c",
         "import sys\n"
         "sys.stdout.buffer.write(sys.argv[1].encode('cp1252', 'replace'))\n",
         text});
    std::string pythonBytes(encoded.begin(), encoded.end());
    // Python's codec refuses U+0081, which the code page's unassigned byte 0x81 stands for.
    size_t question = pythonBytes.rfind('?');
    ASSERT_NE(question, std::string::npos);
    pythonBytes[question] = '\x81';
    EXPECT_EQ(utf8ToWindows1252(text), pythonBytes);
}

}  // namespace

#include "Components/Clipboard/ClipboardGlobals.h"
#include "Components/Clipboard/ClipboardMessages.h"
#include "cs/component/CS_ComponentServer.h"
#include "tests/support/SituationRecorder.h"

namespace {

using namespace clipboard;

// The recorder goes before the component server it needs.
void expectEachRecordingFunctionCarriesItsIdAndArgument()
{
    SituationRecorder::Installed recorder;
    CLIPBOARD_LogMessageWithArg(22006, 4711, Warning);
    CLIPBOARD_LogMessageString(L"no pasteboard", Error);
    CLIPBOARD_LogFunctionEntry(L"postFormats");
    CLIPBOARD_LogFunctionExit(L"postFormats");
    std::vector<RecordedSituation> taken = recorder->taken();
    // A failed ASSERT returns from this helper only, so the calling test still shuts the server
    // down.
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[0].id, 22006);
    EXPECT_EQ(taken[0].numbers, std::vector<long long>{4711});
    EXPECT_EQ(taken[1].id, 3013);
    EXPECT_EQ(taken[1].texts, std::vector<std::wstring>{L"no pasteboard"});
    EXPECT_EQ(taken[2].id, 22062);
    EXPECT_EQ(taken[3].id, 22063);
    EXPECT_EQ(taken[3].texts, std::vector<std::wstring>{L"postFormats"});
    // The module number is the same whether the caller chose the id, as with 22006, or the
    // function supplied it.
    for (RecordedSituation const& situation : taken)
        EXPECT_EQ(situation.module, 0x80000010u);
    // A function without a name is refused with the int 1, and nothing is recorded.
    recorder->clear();
    EXPECT_THROW(CLIPBOARD_LogFunctionEntry(nullptr), int);
    EXPECT_THROW(CLIPBOARD_LogFunctionExit(nullptr), int);
    EXPECT_TRUE(recorder->taken().empty());
}

TEST(ClipboardMessages, EachRecordingFunctionCarriesItsIdAndArgument)
{
    ASSERT_TRUE(CS_ComponentServer::initialize(0, 0));
    expectEachRecordingFunctionCarriesItsIdAndArgument();
    CS_ComponentServer::shutdown();
}

TEST(ClipboardGlobals, TheServerStartFlagAndThePlatform)
{
    EXPECT_TRUE(IsFirstServerInit());
    SetFirstServerInit(false);
    EXPECT_FALSE(IsFirstServerInit());
    // The flag outlives this test, so it goes back to true for whatever reads it next, a repeated
    // run included.
    SetFirstServerInit(true);
    EXPECT_FALSE(IsWinNT());
}

}  // namespace
