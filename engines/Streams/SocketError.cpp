/*
 * Turns system error numbers into socket exceptions or plain texts, using two separate tables. The
 * raise functions all end in raiseSocketError, which looks the number up in kMappings to choose
 * class and message and uses the caller's text only when the number is absent. sockerrmsg uses
 * kMessages instead and writes to a buffer without raising.
 */
#include "Streams/SocketError.h"

#include "Streams/SocketException.h"

#include <netdb.h>

#include <cerrno>
#include <cstdio>

namespace {

// Selects the exception class. A new value needs its own case in raiseSocketError; without one the
// loop runs on and ends in the general SocketException.
enum class Kind { Socket, Bind, Connect, NoRoute };

struct Mapping {
    int error;
    Kind kind;
    char const* message;
};

// These messages carry the symbolic name in front, unlike those in kMessages, and some wordings
// differ too. A number found only in kMessages, such as ECONNABORTED, is raised with the caller's
// text.
constexpr Mapping kMappings[] = {
    {ENOTSOCK, Kind::Socket, "(ENOTSOCK) Descriptor not a socket"},
    {EPROTOTYPE, Kind::Socket, "(EPROTOTYPE) Invalid protocol type"},
    {ENOPROTOOPT, Kind::Socket, "(ENOPROTOOPT) Bad protocol option"},
    {EPROTONOSUPPORT, Kind::Socket, "(EPROTONOSUPPORT) Protocol not supported"},
    {ESOCKTNOSUPPORT, Kind::Socket, "(ESOCKTNOSUPPORT) Socket type not supported"},
    {EPFNOSUPPORT, Kind::Socket, "(EPFNOSUPPORT) Protocol family not supported"},
    {EAFNOSUPPORT, Kind::Socket, "(EAFNOSUPPORT) Address family not supported by protocol family"},
    {EADDRINUSE, Kind::Bind, "(EADDRINUSE) Address in use"},
    {EADDRNOTAVAIL, Kind::Bind, "(EADDRNOTAVAIL) Cannot assign requested address"},
    {ECONNRESET, Kind::Socket, "(ECONNRESET) Connection reset by peer"},
    {EISCONN, Kind::Socket, "(EISCONN) Already connected"},
    {ENOTCONN, Kind::Socket, "(ENOTCONN) Not connected"},
    {ESHUTDOWN, Kind::Socket, "(ESHUTDOWN) Connection shutdown"},
    {ETIMEDOUT, Kind::NoRoute, "(ETIMEDOUT) Operation timed out"},
    {ECONNREFUSED, Kind::Connect, "(ECONNREFUSED) Connection refused"},
    {EHOSTDOWN, Kind::Socket, "(EHOSTDOWN) Host down"},
    {EHOSTUNREACH, Kind::NoRoute, "(EHOSTUNREACH) Host unreachable"},
    {EOPNOTSUPP, Kind::Socket, "(EOPNOTSUPP) Operation not supported on socket"},
};

// Has no Kind, since sockerrmsg only needs the wording.
struct Message {
    int error;
    char const* text;
};

// On Linux EOPNOTSUPP and ENOTSUP are one number; the table lists it once.
constexpr Message kMessages[] = {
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
};

}  // namespace

void raiseSocketError(int error, char const* text)
{
    for (Mapping const& m : kMappings) {
        if (m.error != error)
            continue;
        switch (m.kind) {
        case Kind::Bind:
            throw BindException(m.message);
        case Kind::Connect:
            throw ConnectException(m.message);
        case Kind::NoRoute:
            throw NoRouteToHostException(m.message);
        case Kind::Socket:
            throw SocketException(m.message);
        }
    }
    // Reached for numbers outside the table, including 0.
    throw SocketException(text != nullptr ? text : "Socket error occurred");
}

void raiseSocketException(char const* text)
{
    // errno is read here, so nothing that may change it can run between the failed call and this
    // one.
    raiseSocketError(errno, text);
}

void raiseSocketCondition(char const* text)
{
    // No table entry has the number 0, so text is sure to be used: "family" raises a
    // SocketException saying "family", even if errno held ECONNREFUSED before.
    errno = 0;
    raiseSocketException(text);
}

void sockerrmsg(int error, char* buffer, int size)
{
    // With no room even for the terminator, nothing is written.
    if (buffer == nullptr || size <= 0)
        return;
    for (Message const& m : kMessages) {
        if (m.error == error) {
            // snprintf cuts the text to fit and still terminates it: with size 8, "Address in use"
            // becomes "Address".
            std::snprintf(buffer, static_cast<size_t>(size), "%s", m.text);
            return;
        }
    }
    // Keeps the number visible when no text is known, as in "Socket error occurred (9999)".
    std::snprintf(buffer, static_cast<size_t>(size), "Socket error occurred (%d)", error);
}

int __socketGetLastError()
{
    // Resolver failures are reported in h_errno, not errno, so this value does not belong in the
    // errno tables above.
    return h_errno;
}

void reportWsaLastError(int)
{
}
