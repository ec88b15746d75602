/*
 * Checks how error numbers become exceptions and message texts. The table kMapped drives three
 * tests: raiseSocketException, which reads errno, raiseSocketCondition, which must not let errno
 * show, and PlainSocketImpl::RaiseSocketException, which is handed the number and also prints it.
 * raisesAs turns the expected kind of a row into the matching exception type. The last test covers
 * sockerrmsg, which writes a plain text into a caller's buffer and has wordings of its own.
 */
#include "Streams/PlainSocketImpl.h"
#include "Streams/SocketError.h"
#include "Streams/SocketException.h"
#include "support/SocketTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

namespace {

enum class Class { Socket, Bind, Connect, NoRoute };

struct Mapped {
    int error;
    Class kind;
    char const* text;
};

// The last two rows have no fixed text: for EPERM and 0 the caller's own text, here "connect",
// comes back in a plain SocketException.
Mapped const kMapped[] = {
    {ENOTSOCK, Class::Socket, "(ENOTSOCK) Descriptor not a socket"},
    {EPROTOTYPE, Class::Socket, "(EPROTOTYPE) Invalid protocol type"},
    {ENOPROTOOPT, Class::Socket, "(ENOPROTOOPT) Bad protocol option"},
    {EPROTONOSUPPORT, Class::Socket, "(EPROTONOSUPPORT) Protocol not supported"},
    {ESOCKTNOSUPPORT, Class::Socket, "(ESOCKTNOSUPPORT) Socket type not supported"},
    {EPFNOSUPPORT, Class::Socket, "(EPFNOSUPPORT) Protocol family not supported"},
    {EAFNOSUPPORT, Class::Socket, "(EAFNOSUPPORT) Address family not supported by protocol family"},
    {EADDRINUSE, Class::Bind, "(EADDRINUSE) Address in use"},
    {EADDRNOTAVAIL, Class::Bind, "(EADDRNOTAVAIL) Cannot assign requested address"},
    {ECONNRESET, Class::Socket, "(ECONNRESET) Connection reset by peer"},
    {EISCONN, Class::Socket, "(EISCONN) Already connected"},
    {ENOTCONN, Class::Socket, "(ENOTCONN) Not connected"},
    {ESHUTDOWN, Class::Socket, "(ESHUTDOWN) Connection shutdown"},
    {ETIMEDOUT, Class::NoRoute, "(ETIMEDOUT) Operation timed out"},
    {ECONNREFUSED, Class::Connect, "(ECONNREFUSED) Connection refused"},
    {EHOSTDOWN, Class::Socket, "(EHOSTDOWN) Host down"},
    {EHOSTUNREACH, Class::NoRoute, "(EHOSTUNREACH) Host unreachable"},
    {EOPNOTSUPP, Class::Socket, "(EOPNOTSUPP) Operation not supported on socket"},
    {EPERM, Class::Socket, "connect"},
    {0, Class::Socket, "connect"},
};

::testing::AssertionResult raisesAs(Class kind, std::function<void()> const& call, std::string const& text)
{
    switch (kind) {
    case Class::Bind:
        return raisesExactly<BindException>(call, text);
    case Class::Connect:
        return raisesExactly<ConnectException>(call, text);
    case Class::NoRoute:
        return raisesExactly<NoRouteToHostException>(call, text);
    // Leaves the switch for the return below it, so that the function returns a result on every
    // path.
    case Class::Socket:
        break;
    }
    return raisesExactly<SocketException>(call, text);
}

}  // namespace

TEST(SocketError, ErrnoMapsToClassAndFixedText)
{
    for (Mapped const& m : kMapped) {
        SCOPED_TRACE(m.error);
        EXPECT_TRUE(raisesAs(m.kind, [&] {
            // Set inside the call, right before the raise, so that no library call made by the
            // test in between can change it.
            errno = m.error;
            raiseSocketException("connect");
        }, m.text));
    }
    // With neither a fixed text for the number nor a text from the caller, a general one is used.
    errno = EPERM;
    EXPECT_TRUE(raisesExactly<SocketException>([] { raiseSocketException(nullptr); }, "Socket error occurred"));
}

TEST(SocketError, ConditionsIgnoreALeftOverErrno)
{
    for (Mapped const& m : kMapped) {
        SCOPED_TRACE(m.error);
        EXPECT_TRUE(raisesExactly<SocketException>([&] {
            errno = m.error;
            raiseSocketCondition("Socket closed");
        }, "Socket closed"));
    }
}

TEST(SocketError, ImplementationReportsTheNumberItIsGiven)
{
    PlainSocketImpl impl;
    for (Mapped const& m : kMapped) {
        SCOPED_TRACE(m.error);
        // The implementation writes to standard output, so each row is captured apart. The result
        // is kept in ok and checked only after the capture has ended, which keeps a failure
        // message out of the compared output.
        testing::internal::CaptureStdout();
        // This method takes no text, so the rows that expect "connect" above get the general text
        // here. The std::string makes the comparison one of characters and not of pointers.
        bool const ok = raisesAs(m.kind, [&] { impl.RaiseSocketException(m.error); },
                                 m.kind == Class::Socket && m.text == std::string("connect") ? "Socket error occurred"
                                                                                             : m.text);
        std::string const printed = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok);
        std::string expected = "PlainSocketImpl::RaiseSocketException() error = " + std::to_string(m.error) + "\n";
        if (m.error == ECONNREFUSED)
            expected += "PlainSocketImpl::RaiseSocketException() ECONNREFUSED\n";
        EXPECT_EQ(printed, expected);
    }
}

TEST(SocketError, PlainTexts)
{
    struct Case {
        int error;
        char const* text;
    };
    // Seven different numbers share the text "Option unsupported by protocol", where kMapped gives
    // each its own. A number without a text is shown in brackets, as EPERM is with 1.
    Case const cases[] = {
        {ENOTSOCK, "Descriptor not a socket"},
        {EPROTOTYPE, "Invalid protocol type"},
        {ENOPROTOOPT, "Option unsupported by protocol"},
        {EPROTONOSUPPORT, "Option unsupported by protocol"},
        {ESOCKTNOSUPPORT, "Option unsupported by protocol"},
        {EPFNOSUPPORT, "Option unsupported by protocol"},
        {EAFNOSUPPORT, "Option unsupported by protocol"},
        {EOPNOTSUPP, "Option unsupported by protocol"},
        {EADDRINUSE, "Address in use"},
        {EADDRNOTAVAIL, "Cannot assign requested address"},
        {ECONNABORTED, "Connection aborted"},
        {ECONNRESET, "Connection reset by peer"},
        {EISCONN, "Already connected"},
        {ENOTCONN, "Not connected"},
        {ESHUTDOWN, "Connection shutdown"},
        {ETIMEDOUT, "Operation timed out"},
        {ECONNREFUSED, "Connection refused"},
        {EHOSTDOWN, "Host down"},
        {EHOSTUNREACH, "Host unreachable"},
        {EPERM, "Socket error occurred (1)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.error);
        char buffer[64];
        sockerrmsg(c.error, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.text);
    }
    // Five bytes hold four characters and the terminator, so "Connection refused" is cut to
    // "Conn". The buffer starts with other letters so that a call which wrote nothing would be
    // noticed.
    char small[5] = "xxxx";
    sockerrmsg(ECONNREFUSED, small, sizeof small);
    EXPECT_STREQ(small, "Conn");
}
