/*
 * Runs formatChecked over a table of formats and over small byte limits. A format is filled when
 * its conversions match the front of the argument list in kind and order; otherwise it comes back
 * unchanged.
 */
#include "clwdll/CheckedFormat.h"

#include <gtest/gtest.h>

TEST(CheckedFormat, OnlyTheExpectedConversionsAreFilled)
{
    struct Case {
        const char* format;
        const char* expected;
    };
    // Arguments: host, port, contact.
    const Case cases[] = {
        {"Host %s port %d. %s", "Host h port 491. call us"},
        {"Host %s port %d.", "Host h port 491."},
        {"100%% sure: %s", "100% sure: h"},
        {"no conversions", "no conversions"},
        {"%s%s%n", "%s%s%n"},
        {"%s %s", "%s %s"},
        {"%d", "%d"},
        {"%s %d %s %s", "%s %d %s %s"},
        {"%x", "%x"},
        {"%10s", "%10s"},
        {"%ls", "%ls"},
        {"trailing %", "trailing %"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatChecked(c.format, {"h", 491, "call us"}, 1023), c.expected) << c.format;
}

TEST(CheckedFormat, ResultIsCutWithoutSplittingACharacter)
{
    // "ab" + U+00E9 + "c": four bytes at most keep "ab" and the whole two-byte character.
    EXPECT_EQ(formatChecked("%s", {"ab\xC3\xA9" "c"}, 4), "ab\xC3\xA9");
    // Three bytes would end inside the two-byte character, so the cut moves back to two bytes.
    EXPECT_EQ(formatChecked("%s", {"ab\xC3\xA9" "c"}, 3), "ab");
    // A limit of 0 leaves nothing, not even the escaped percent.
    EXPECT_EQ(formatChecked("%s%%", {"ab"}, 0), "");
}
