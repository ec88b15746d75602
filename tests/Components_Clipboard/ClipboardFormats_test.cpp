#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Components/Clipboard/ClipboardFormats.h"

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
    for (unsigned int other : {0u, 4u, 7u, 14u, 0xC000u})
        EXPECT_EQ(MacToWinClipboardFormat(other) + WinToMacClipboardFormat(other), 0u) << other;
    EXPECT_TRUE(IsCustomClipboardFormat(0xC000));
    EXPECT_TRUE(IsCustomClipboardFormat(0xFFFF));
    EXPECT_FALSE(IsCustomClipboardFormat(0xBFFF));
    EXPECT_FALSE(IsCustomClipboardFormat(0x1C000));
    EXPECT_FALSE(IsCustomClipboardFormat(13));
}

TEST(ClipboardFormats, LineEndsTowardsTheHost)
{
    struct Case {
        std::string mac;
        std::string host;
    };
    for (Case const& c : {Case{std::string("a\nb\0", 4), std::string("a\r\nb\0", 5)},
                          Case{"a\r\nb", "a\r\nb"}, Case{"a\n\rb", "a\n\rb"}, Case{"\n", "\r\n"},
                          Case{"\n\n", "\r\n\r\n"}, Case{"x\r", "x\r"}, Case{"", ""}}) {
        EXPECT_EQ(MacToWinStringConvert(c.mac), c.host);
        std::u16string wide(c.mac.begin(), c.mac.end());
        EXPECT_EQ(MacToWinUnicodeStringConvert(wide), std::u16string(c.host.begin(), c.host.end()));
    }
}

TEST(ClipboardFormats, LineEndsTowardsTheDesktop)
{
    EXPECT_EQ(WinToMacStringConvert(std::string("a\r\nb\0tail", 9)), "a\nb");
    EXPECT_EQ(WinToMacUnicodeStringConvert(u"a\r\nb\r"), u"a\nb");
    EXPECT_EQ(WinToMacUnicodeStringConvert(std::u16string(u"x\0y", 3)), u"x");
}

TEST(ClipboardFormats, TextEncodings)
{
    EXPECT_EQ(utf8ToUtf16("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), u"A\u00E9\u20AC\U0001F600");
    EXPECT_EQ(utf16ToUtf8(u"A\u00E9\u20AC\U0001F600"), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // Malformed input of either kind becomes U+FFFD.
    EXPECT_EQ(utf8ToUtf16("a\xC0\xAF" "b\xE2\x82"), u"a\uFFFD\uFFFDb\uFFFD\uFFFD");
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"z"), "\xEF\xBF\xBDz");
    EXPECT_EQ(latin1ToUtf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(utf8ToAscii("caf\xC3\xA9!"), "caf?!");
    EXPECT_EQ(unitsToBytes(u"A\u20AC"), (std::vector<unsigned char>{0x41, 0x00, 0xAC, 0x20}));
    EXPECT_EQ(bytesToUnits({0x41, 0x00, 0xAC, 0x20, 0x99}), u"A\u20AC");
}

}  // namespace
