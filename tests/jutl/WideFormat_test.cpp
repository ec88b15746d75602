/*
 * Checks wide-text formatting against literal results. One helper passes its arguments straight to
 * the formatter that returns a string; the other packs them into a va_list for the one that fills
 * a caller's buffer, where the returned count is checked too. The cases run from text conversions
 * through numbers and widths to long output, unconvertible bytes and a buffer that is too small.
 */
#include "jutl/WideFormat.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

template <typename... Args>
std::wstring format(const wchar_t* fmt, Args... args)
{
    return UTL_FormatWideText(fmt, args...);
}

// UTL_vswprintf takes a va_list, so this wrapper builds one. The count is held in n because va_end
// has to run before the function returns.
int formatInto(wchar_t* buffer, size_t size, const wchar_t* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const int n = UTL_vswprintf(buffer, size, fmt, args);
    va_end(args);
    return n;
}

TEST(WideFormat, StringConversionsFollowTheFrameworkConvention)
{
    EXPECT_EQ(format(L"[%s]", L"wide"), L"[wide]");
    EXPECT_EQ(format(L"[%hs]", "narrow"), L"[narrow]");
    EXPECT_EQ(format(L"[%ls]", L"long"), L"[long]");
    EXPECT_EQ(format(L"[%S]", "upper"), L"[upper]");
    EXPECT_EQ(format(L"%s=%hs;%ls", L"k", "v", L"w"), L"k=v;w");
    // The bytes c3 a9 and e2 82 ac are UTF-8 for U+00E9 and U+20AC, so a narrow argument has to be
    // decoded, not widened byte by byte.
    EXPECT_EQ(format(L"%hs", "caf\xc3\xa9 \xe2\x82\xac"), L"caf\u00e9 \u20ac");
    EXPECT_EQ(format(L"%s", L"\u00e9\U0001D11E"), L"\u00e9\U0001D11E");
    EXPECT_EQ(format(L"%c%hc", L'\u20ac', 'x'), L"\u20acx");
}

// The length modifier decides before the letter's case: "l" is wide and "h" narrow for both
// letters, the upper-case letter alone is narrow.
TEST(WideFormat, LengthModifiersOfUpperCaseTextConversions)
{
    EXPECT_EQ(format(L"[%lS]", L"wide"), L"[wide]");
    EXPECT_EQ(format(L"[%hS]", "narrow"), L"[narrow]");
    EXPECT_EQ(format(L"[%lC%C%hC]", L'\u20ac', 'n', 'h'), L"[\u20acnh]");
    EXPECT_EQ(format(L"[%-6lS|%.2lS]", L"ab", L"wxyz"), L"[ab    |wx]");
}

// The Windows length forms take the argument width they name.
TEST(WideFormat, WindowsLengthModifiers)
{
    EXPECT_EQ(format(L"%I64d %I64x", -12345678901ll, 0x123456789abull), L"-12345678901 123456789ab");
    // 12345678901 does not fit in 32 bits, so an argument read too narrow would print other
    // digits.
    EXPECT_EQ(format(L"%I32d %Iu", -7, size_t{12345678901}), L"-7 12345678901");
}

TEST(WideFormat, NumbersFlagsWidthsAndPrecisions)
{
    EXPECT_EQ(format(L"%d %u %x %X %%", -5, 7u, 255u, 255u), L"-5 7 ff FF %");
    EXPECT_EQ(format(L"%08x|%0x|%04X", 0xbeefu, 0x1au, 0xau), L"0000beef|1a|000A");
    EXPECT_EQ(format(L"%02d:%02d", 3, 45), L"03:45");
    EXPECT_EQ(format(L"%lu %ld", 12345678901ul, -2l), L"12345678901 -2");
    EXPECT_EQ(format(L"[%6s][%-6hs]", L"ab", "cd"), L"[    ab][cd    ]");
    EXPECT_EQ(format(L"[%.2s][%.3hs]", L"abcdef", "uvwxyz"), L"[ab][uvw]");
    EXPECT_EQ(format(L"[%*d][%-*s]", 4, 7, 3, L"z"), L"[   7][z  ]");
    // Each star takes an int ahead of the text: precision 2 leaves "na", then width 5 and
    // precision 1 give four spaces and "w".
    EXPECT_EQ(format(L"[%.*hs][%*.*s]", 2, "narrow", 5, 1, L"wide"), L"[na][    w]");
    EXPECT_EQ(format(L"100%% of %d", 3), L"100% of 3");
    // A percent sign whose conversion never comes is copied out as written, flags and width
    // included.
    EXPECT_EQ(format(L"trailing %"), L"trailing %");
    EXPECT_EQ(format(L"cut %-5"), L"cut %-5");
}

TEST(WideFormat, FormatWideHasNoLengthLimit)
{
    const std::string narrow(5000, 'n');
    const std::wstring wide(7000, L'w');
    const std::wstring text = format(L"%hs|%s", narrow.c_str(), wide.c_str());
    EXPECT_EQ(text, std::wstring(5000, L'n') + L"|" + wide);
}

TEST(WideFormat, UnconvertibleNarrowArgumentGivesEmptyText)
{
    // Neither byte can occur in UTF-8. The whole result is empty, the plain "x" and "y" included.
    EXPECT_EQ(format(L"x%hsy", "\xff\xfe"), L"");
}

TEST(WideFormat, VswprintfReturnsCountOrMinusOneWhenTooSmall)
{
    wchar_t buffer[8];
    EXPECT_EQ(formatInto(buffer, 8, L"%s-%hs", L"ab", "cd"), 5);
    EXPECT_STREQ(buffer, L"ab-cd");
    // Seven characters and the terminator do not fit in four; only the return value is checked
    // here.
    EXPECT_EQ(formatInto(buffer, 4, L"%s", L"toolong"), -1);
}

} // namespace
