// Window titles as UTF-8, against the cases Python's codecs give (data/wchar_utf8.txt, kept by
// utf8_oracle.py): surrogate pairs combined, lone surrogates as U+FFFD.

#include "dc/WcharToUTF8.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Two lowercase digits per byte without separators, the form of the expected column. The unsigned
// loop variable keeps bytes from 0x80 up from giving a negative index.
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(WindowTitles, MatchPythonsCodecs)
{
    std::ifstream in("data/wchar_utf8.txt");
    ASSERT_TRUE(in) << "data/wchar_utf8.txt";
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        ASSERT_NE(colon, std::string::npos) << line;
        std::istringstream units(line.substr(0, colon));
        std::vector<wchar_t> text;
        std::string unit;
        while (units >> unit)
            text.push_back(static_cast<wchar_t>(std::stoul(unit, nullptr, 16)));
        text.push_back(0);
        // A null output only counts. The count leaves out the terminator, so a string of that size
        // can be compared whole.
        const std::size_t count = wchar_to_UTF8(text.data(), nullptr);
        std::string out(count, '\0');
        EXPECT_EQ(wchar_to_UTF8(text.data(), out.data()), count) << line;
        EXPECT_EQ(Hex(out), line.substr(colon + 1)) << line;
        ++cases;
    }
    // Without a lower bound, an empty or shortened data file would pass.
    EXPECT_GT(cases, 100);
}

TEST(WindowTitles, WideUnitsBeyondUTF16)
{
    // With a 32-bit wchar_t, 0x1F600 is a single unit and becomes four bytes; 0x110000 lies past
    // the last code point and becomes U+FFFD, ef bf bd.
    const wchar_t text[] = {static_cast<wchar_t>(0x1F600), static_cast<wchar_t>(0x110000), 0};
    std::string out(wchar_to_UTF8(text, nullptr), '\0');
    wchar_to_UTF8(text, out.data());
    EXPECT_EQ(Hex(out), "f09f9880efbfbd");
    EXPECT_EQ(wchar_to_UTF8(nullptr, nullptr), 0u);
}

} // namespace
