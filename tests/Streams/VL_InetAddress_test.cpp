/*
 * Checks VL_InetAddress lookups, comparison, text forms and array handling against fixed values
 * and against answers from outside the class: Python's resolver, getnameinfo and gethostname.
 * Objects mostly come from getByName or getAllByName, and are then compared through
 * getHostAddressString or the equality operators. The cases that use localhost, the loopback's
 * name or the machine's own name depend on the host's name configuration. An array from
 * getAllByName belongs to the caller and goes back through releaseAll with the same count.
 */
#include "Streams/IOException.h"
#include "Streams/VL_InetAddress.h"

#include <gtest/gtest.h>

#include <netdb.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// What Python's resolver (the outside reference) gives for host with the same query, one
// numeric address per line.
std::vector<std::string> pythonAddresses(std::string const& host)
{
    // The shell splits this line, so host must be one plain word. Asking for IPPROTO_TCP alone
    // lists an address once instead of once per socket type, which keeps the line count equal to
    // the address count.
    std::string const command =
        "python3 -c \"import socket,sys\n"
        "for r in socket.getaddrinfo(sys.argv[1], None, socket.AF_UNSPEC, 0, socket.IPPROTO_TCP, "
        "socket.AI_CANONNAME): print(r[4][0])\" " + host;
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    // An empty list marks the failure; the caller asserts that the list is not empty before using
    // it.
    if (pipe == nullptr)
        return lines;
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        // strcspn stops at the newline or at the terminator, so a last line without a newline is
        // kept whole.
        line[std::strcspn(line, "\n")] = '\0';
        lines.emplace_back(line);
    }
    pclose(pipe);
    return lines;
}

std::string text(UTL_String const& s)
{
    return s.c_str();
}

}  // namespace

TEST(VL_InetAddress, ResolvesLiteralsAndLocalNames)
{
    struct Case {
        char const* host;
        int family;
        int size;
        bool local;
        char const* numeric;
    };
    // The empty name stands for the IPv4 loopback, just as localhost does. fe80::1 shows that an
    // address bound to one link does not count as the local host.
    Case const cases[] = {
        {"", AF_INET, 4, true, "127.0.0.1"},
        {"localhost", AF_INET, 4, true, "127.0.0.1"},
        {"127.0.0.1", AF_INET, 4, true, "127.0.0.1"},
        {"::1", AF_INET6, 16, true, "::1"},
        {"10.0.0.5", AF_INET, 4, false, "10.0.0.5"},
        {"fe80::1", AF_INET6, 16, false, "fe80::1"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.host);
        VL_InetAddress a = VL_InetAddress::getByName(UTL_String(c.host));
        EXPECT_EQ(a.getInetFamily(), c.family);
        EXPECT_EQ(a.getAddressSize(), c.size);
        EXPECT_EQ(a.isLocalHost(), c.local);
        EXPECT_FALSE(a.isUnspecifiedAddress());
        EXPECT_EQ(text(a.getHostAddressString()), c.numeric);
    }
}

TEST(VL_InetAddress, UnknownHostRaisesWithTheNameButConstructionDoesNot)
{
    // The top-level domain "invalid" is reserved and never registered, so the lookup has to fail
    // on any properly set up machine.
    char const* const name = "no-such-host.invalid";
    try {
        VL_InetAddress::getByName(UTL_String(name));
        FAIL() << "resolved";
    } catch (UnknownHostException const& e) {
        EXPECT_STREQ(e.getMessage(), name);
    }
    // The marker -1 shows that getAllByName leaves count alone when it throws.
    int count = -1;
    try {
        VL_InetAddress::getAllByName(UTL_String(name), count, false);
        FAIL() << "resolved";
    } catch (UnknownHostException const& e) {
        EXPECT_STREQ(e.getMessage(), name);
    }
    EXPECT_EQ(count, -1);
    // Unlike getByName, this constructor does not report the failed lookup; the caller has to ask
    // isUnspecifiedAddress.
    VL_InetAddress quiet(name);
    EXPECT_TRUE(quiet.isUnspecifiedAddress());
}

TEST(VL_InetAddress, UnspecifiedAndAnyAddresses)
{
    VL_InetAddress unspecified;
    EXPECT_TRUE(unspecified.isUnspecifiedAddress());
    EXPECT_EQ(unspecified.getInetFamily(), AF_INET6);
    EXPECT_EQ(unspecified.getAddressULong(), 0xFFFFFFFFul);
    // Built from an IPv4 value, the address bytes keep their unspecified value.
    EXPECT_TRUE(VL_InetAddress(0x0100007f).isUnspecifiedAddress());
    EXPECT_EQ(VL_InetAddress::anyLocalAddress.getInetFamily(), AF_INET);
    EXPECT_EQ(VL_InetAddress::anyLocalAddress.getAddressULong(), 0ul);
    EXPECT_EQ(VL_InetAddress::anyLocalIPv6Address.getInetFamily(), AF_INET6);
    EXPECT_FALSE(VL_InetAddress::anyLocalIPv6Address.isUnspecifiedAddress());
}

TEST(VL_InetAddress, Equality)
{
    VL_InetAddress const a = VL_InetAddress::getByName(UTL_String("127.0.0.1"));
    VL_InetAddress const b = VL_InetAddress::getByName(UTL_String("127.0.0.1"));
    // The mapped form carries the same four IPv4 bytes but is an IPv6 address, so it must differ
    // from the plain 127.0.0.1.
    VL_InetAddress const mapped = VL_InetAddress::getByName(UTL_String("::ffff:127.0.0.1"));
    VL_InetAddress const other = VL_InetAddress::getByName(UTL_String("127.0.0.2"));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    // An address built from an integer counts as unspecified in the test above, yet it must equal
    // the looked-up address with the same value, so IPv4 equality cannot depend on that state.
    EXPECT_TRUE(a.equals(VL_InetAddress(static_cast<int>(a.getAddressULong()))));
    EXPECT_TRUE(a != mapped);
    EXPECT_TRUE(a != other);
    EXPECT_TRUE(VL_InetAddress::getByName(UTL_String("::1")) == VL_InetAddress::getByName(UTL_String("::1")));
}

TEST(VL_InetAddress, NamesFollowTheAddressAfterAssignmentAndReset)
{
    VL_InetAddress a = VL_InetAddress::getByName(UTL_String("10.0.0.5"));
    EXPECT_EQ(text(a.getHostAddressString()), "10.0.0.5");
    a = VL_InetAddress::getByName(UTL_String("10.0.0.6"));
    EXPECT_EQ(text(a.getHostAddressString()), "10.0.0.6");

    VL_InetAddress copy(a);
    EXPECT_EQ(text(copy.getHostAddressString()), "10.0.0.6");

    a.setMemberVarsToDefaults();
    addrinfo hints{};
    // AI_NUMERICHOST only parses the literal, so no name service is involved.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* result = nullptr;
    ASSERT_EQ(getaddrinfo("192.168.1.20", nullptr, &hints, &result), 0);
    a.setAddress(result);
    // The list is freed before the text is read, so the object must not rely on it after
    // setAddress returns.
    freeaddrinfo(result);
    EXPECT_EQ(text(a.getHostAddressString()), "192.168.1.20");
}

TEST(VL_InetAddress, HostNameOfLoopbackMatchesTheResolver)
{
    char expected[1025] = "";
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    getnameinfo(reinterpret_cast<sockaddr*>(&loopback), sizeof loopback, expected, sizeof expected, nullptr, 0,
                NI_NAMEREQD);
    VL_InetAddress a = VL_InetAddress::getByName(UTL_String("127.0.0.1"));
    EXPECT_EQ(text(a.getHostName()), expected);
    // A repeated call must give the same name as the first.
    EXPECT_EQ(text(a.getHostName()), expected);
}

TEST(VL_InetAddress, AllByNameAgreesWithPythonAndAppendsLocalHost)
{
    std::vector<std::string> const expected = pythonAddresses("localhost");
    ASSERT_FALSE(expected.empty());
    int count = 0;
    // The empty name must list the same addresses as localhost, in the same order, since the loop
    // compares them index by index.
    VL_InetAddress** all = VL_InetAddress::getAllByName(UTL_String(""), count, false);
    ASSERT_EQ(count, static_cast<int>(expected.size()));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(text(all[i]->getHostAddressString()), expected[i]);
    VL_InetAddress::releaseAll(all, count);
    EXPECT_EQ(all, nullptr);

    all = VL_InetAddress::getAllByName(UTL_String("10.0.0.5"), count, true);
    // The literal gives one entry and the flag appends those of the local host: if localhost has
    // two addresses, count is 3.
    ASSERT_EQ(count, 1 + static_cast<int>(expected.size()));
    EXPECT_EQ(text(all[0]->getHostAddressString()), "10.0.0.5");
    EXPECT_TRUE(all[1]->isLocalHost());
    // Each entry is a separate heap object, so one can be deleted alone, provided its slot is then
    // cleared to keep releaseAll from deleting it again.
    delete all[1];
    all[1] = nullptr;  // null entries are skipped
    VL_InetAddress::releaseAll(all, count);
    VL_InetAddress::releaseAll(all, count);  // a null array is ignored
}

TEST(VL_InetAddress, LocalHostIsTheHostsOwnName)
{
    char name[256] = "";
    // Passing one byte less than the array holds keeps its last zero, so even a cut-off name stays
    // terminated.
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    EXPECT_TRUE(VL_InetAddress::getLocalHost() == VL_InetAddress::getByName(UTL_String(name)));
}

TEST(VL_InetAddress, ReformatServerAddressStopsAtTheEndOfTheText)
{
    struct Case {
        char const* in;
        int n;
        char const* out;
    };
    // n limits the characters copied, not counting the terminator: 4 cuts fe80::1 to fe80, 40
    // stops at the end of ::1, and 0 gives an empty text.
    Case const cases[] = {
        {"fe80::1", 7, "fe80__1"},
        {"fe80::1", 4, "fe80"},
        {"::1", 40, "__1"},
        {"host", 0, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.in);
        // Exactly sized heap copies, so that a read past the terminator is caught.
        size_t const length = std::strlen(c.in);
        std::unique_ptr<char[]> in(new char[length + 1]);
        std::memcpy(in.get(), c.in, length + 1);
        // The output needs n characters plus one for the terminator.
        std::unique_ptr<char[]> out(new char[static_cast<size_t>(c.n) + 1]);
        VL_InetAddress::reformatServerIPAddress(in.get(), out.get(), c.n);
        EXPECT_STREQ(out.get(), c.out);

        std::unique_ptr<wchar_t[]> wideIn(new wchar_t[length + 1]);
        for (size_t i = 0; i <= length; ++i)
            wideIn[i] = static_cast<wchar_t>(c.in[i]);
        std::unique_ptr<wchar_t[]> wideOut(new wchar_t[static_cast<size_t>(c.n) + 1]);
        VL_InetAddress::reformatServerIPAddress(wideIn.get(), wideOut.get(), c.n);
        // The wide overload is expected to cut at the same place but to keep the colons, where the
        // narrow one writes underscores.
        std::wstring expected;
        for (size_t i = 0; i < length && i < static_cast<size_t>(c.n); ++i)
            expected += static_cast<wchar_t>(c.in[i]);
        EXPECT_EQ(std::wstring(wideOut.get()), expected);
    }
    char untouched[4] = "abc";
    // A null input must leave the output buffer as it was.
    VL_InetAddress::reformatServerIPAddress(static_cast<char const*>(nullptr), untouched, 3);
    EXPECT_STREQ(untouched, "abc");
}
