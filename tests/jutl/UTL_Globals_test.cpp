/*
 * Runs tables of cases through the number wrapping and trimming helpers, then checks the path
 * helpers and the computer name one by one. The helpers under test change their arguments in
 * place, so each table loop works on a copy and compares the copy with the expected value.
 */
#include "jutl/UTL_Globals.h"
#include "jutl/UTL_String.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

TEST(UTL_Globals, ForceNumberIntoRangeWrapsAround)
{
    // The bounds are inclusive and may come in either order. A value outside moves by whole range
    // lengths until it fits: 1..5 holds 5 numbers, so -1 becomes 4 and 11 becomes 1.
    struct Case {
        long value, a, b, expected;
    };
    const Case cases[] = {
        {0, 1, 5, 5},   {-1, 1, 5, 4},  {6, 1, 5, 1},   {7, 1, 5, 2},  {3, 1, 5, 3},  {11, 1, 5, 1},
        {-9, 1, 5, 1},  {0, 5, 1, 5},   {9, 4, 4, 4},   {-9, 4, 4, 4}, {1, 5, 1, 1},  {5, 1, 5, 5},
        // Extreme bounds, where signed differences would overflow.
        {LONG_MIN, 0, LONG_MAX, 0},
        {LONG_MAX, LONG_MIN, -1, -1},
        {LONG_MIN, LONG_MIN + 1, LONG_MAX, LONG_MAX},
        {LONG_MAX, LONG_MIN, LONG_MAX - 1, LONG_MIN},
        {LONG_MIN, LONG_MIN, LONG_MAX, LONG_MIN},
    };
    for (const Case& c : cases) {
        long value = c.value;
        UTL_GLOBALS_ForceNumberIntoRange(value, c.a, c.b);
        EXPECT_EQ(value, c.expected) << c.value << " in " << c.a << ".." << c.b;
    }
}

TEST(UTL_Globals, ForceUnsignedNumberIntoRange)
{
    struct Case {
        unsigned int value, a, b, expected;
    };
    // The full range 0..UINT_MAX holds one number more than an unsigned int can count, so its
    // length must not be computed as b - a + 1. The value has to come back unchanged there.
    const Case cases[] = {
        {0, 1, 5, 5},
        {7, 5, 1, 2},
        {UINT_MAX, 0, UINT_MAX - 1, 0},
        {0, 1, UINT_MAX, UINT_MAX},
        {UINT_MAX, 0, UINT_MAX, UINT_MAX},
        {3, 9, 9, 9},
    };
    for (const Case& c : cases) {
        unsigned int value = c.value;
        UTL_GLOBALS_ForceNumberIntoRange(value, c.a, c.b);
        EXPECT_EQ(value, c.expected) << c.value << " in " << c.a << ".." << c.b;
    }
}

TEST(UTL_Globals, TrimSpacesInPlace)
{
    struct Case {
        const char* text;
        UTL_GLOBALS_STR_TRIM_DIRECTION direction;
        const char* expected;
        bool result;
    };
    // The result is false both when nothing is left of the text and when the direction is not
    // accepted; in the second case the text keeps its spaces.
    const Case cases[] = {
        {"  a b \t\n", UTL_GLOBALS_TRIM_BOTH, "a b", true},
        {"  a b  ", UTL_GLOBALS_TRIM_LEADING, "a b  ", true},
        {"  a b  ", UTL_GLOBALS_TRIM_TRAILING, "  a b", true},
        {" \t ", UTL_GLOBALS_TRIM_BOTH, "", false},
        {" x ", static_cast<UTL_GLOBALS_STR_TRIM_DIRECTION>(4), " x ", false},
        {"", UTL_GLOBALS_TRIM_BOTH, "", false},
    };
    for (const Case& c : cases) {
        // The copy gives the call a writable buffer. Its size() does not follow the trim, so the
        // comparison below reads up to the terminator.
        std::string text = c.text;
        EXPECT_EQ(UTL_GLOBALS_TrimSpaces(text.data(), c.direction), c.result) << '"' << c.text << '"';
        EXPECT_STREQ(text.c_str(), c.expected);
    }
    EXPECT_FALSE(UTL_GLOBALS_TrimSpaces(static_cast<char*>(nullptr), UTL_GLOBALS_TRIM_BOTH));
    wchar_t wide[] = L"  w  ";
    EXPECT_TRUE(UTL_GLOBALS_TrimSpaces(wide, UTL_GLOBALS_TRIM_BOTH));
    EXPECT_STREQ(wide, L"  w  ");
}

TEST(UTL_Globals, UnimplementedPathHelpersSayNothingWasDone)
{
    // The buffers start with a known text, so that a write in spite of the 0 result would show.
    char target[8] = "keep";
    EXPECT_EQ(UTL_GLOBALS_ExpandEnvironmentVarStrs("%HOME%", target, sizeof target), 0u);
    EXPECT_STREQ(target, "keep");
    wchar_t wide[8] = L"keep";
    EXPECT_EQ(UTL_GLOBALS_ExpandEnvironmentVarStrs(L"%HOME%", wide, 8), 0u);
    // Starts value-initialised, so the 14 must come from the call.
    UTL_GLOBALS_FQ_PATH_STATUS status{};
    wchar_t path[] = L"/tmp";
    EXPECT_FALSE(UTL_GLOBALS_IsUsableFQPath(path, 4, true, true, status));
    EXPECT_EQ(status, 14);
}

TEST(UTL_Globals, ComputerNameIsTheHostNameUpToItsFirstDot)
{
    // One byte is held back and the buffer is zeroed because gethostname may leave a cut name
    // without a terminator.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    std::string expected = host;
    // Without a dot find gives npos, and substr then keeps the whole name.
    expected = expected.substr(0, expected.find('.'));
    UTL_String name("old");
    UTL_GetComputerName(name);
    EXPECT_STREQ(name.c_str(), expected.c_str());
    EXPECT_EQ(std::strchr(name.c_str(), '.'), nullptr);
}

} // namespace
