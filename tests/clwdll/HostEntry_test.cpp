/*
 * Checks how reconcileHostSpcfrAndPortID splits a host entry in place: it returns the port, cuts
 * the text after the host and moves the caller's pointer past an opening bracket. One table runs
 * through both the narrow and the wide overload, so the two must agree.
 */
#include "clwdll/HostEntry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* entry;
    const char* host;
    // Expected port; 491 also stands for a missing or rejected one. 65535 is accepted and 65536 is
    // not, while "+80x" gives 80 because reading stops at the x.
    int port;
};

// With the default 491 and ':' as separator.
const Case kCases[] = {
    {"server", "server", 491},
    {"server:5000", "server", 5000},
    {"server:", "server", 491},
    {"server:0", "server", 491},
    {"server:-3", "server", 491},
    {"server:abc", "server", 491},
    {"server:65535", "server", 65535},
    {"server:65536", "server", 491},
    {"server:99999999999999999999", "server", 491},
    {"server:+80x", "server", 80},
    {"fe80::1", "fe80::1", 491},
    {"[fe80::1]:5000", "fe80::1", 5000},
    {"[fe80::1]", "fe80::1", 491},
    {"[fe80::1", "fe80::1", 491},
    {"[fe80::1]5000", "fe80::1", 5000},
    {"[::1]:70000", "::1", 491},
    {"[::1]:0", "::1", 491},
    {"", "", 491},
};

} // namespace

TEST(HostEntry, NarrowAndWideEntriesSplitAlike)
{
    for (const Case& c : kCases) {
        // The call edits the text, so each case works on a copy rather than on the literal.
        std::string narrow = c.entry;
        char* entry = narrow.data();
        EXPECT_EQ(reconcileHostSpcfrAndPortID(entry, 491, ':'), c.port) << c.entry;
        EXPECT_STREQ(entry, c.host) << c.entry;

        std::wstring wide(c.entry, c.entry + narrow.size());
        wchar_t* wideEntry = wide.data();
        EXPECT_EQ(reconcileHostSpcfrAndPortID(wideEntry, 491, L':'), c.port) << c.entry;
        EXPECT_EQ(std::wstring(wideEntry), std::wstring(c.host, c.host + std::string(c.host).size())) << c.entry;
    }
}

TEST(HostEntry, NullEntryZeroSeparatorAndOtherSeparators)
{
    char* none = nullptr;
    EXPECT_EQ(reconcileHostSpcfrAndPortID(none, 491, ':'), 491);
    EXPECT_EQ(none, nullptr);

    std::string text = "server:5000";
    char* entry = text.data();
    EXPECT_EQ(reconcileHostSpcfrAndPortID(entry, 491, '\0'), 491);
    EXPECT_STREQ(entry, "server:5000");

    text = "server#5000";
    // Assigning to the string may move its buffer, so the pointer is taken again.
    entry = text.data();
    EXPECT_EQ(reconcileHostSpcfrAndPortID(entry, 491, '#'), 5000);
    EXPECT_STREQ(entry, "server");

    // The opening bracket is blanked where the caller's original pointer still sees it.
    text = "[fe80::1]:5000";
    entry = text.data();
    reconcileHostSpcfrAndPortID(entry, 491, ':');
    // The pointer no longer marks the start of the buffer, so a caller that must free the text has
    // to keep the original.
    EXPECT_EQ(entry, text.data() + 1);
    EXPECT_EQ(text[0], ' ');
}
