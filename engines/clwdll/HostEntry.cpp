/*
 * Cuts a host entry in its own buffer and reads the port behind the cut. One template serves both
 * character types; the number of colons decides whether the entry is split at the separator or
 * treated as an IPv6 address.
 */
#include "clwdll/HostEntry.h"

#include <string_view>

namespace {

constexpr int kHighestPort = 65535;

// The decimal number at the start of text as atoi reads it (blanks, a sign, digits), or the
// default when that is not a port.
template <typename Char>
int portOf(const Char* text, int defaultPort)
{
    while (*text == Char(' ') || (*text >= Char('\t') && *text <= Char('\r')))
        ++text;
    bool negative = false;
    if (*text == Char('+') || *text == Char('-'))
        negative = *text++ == Char('-');
    long value = 0;
    for (; *text >= Char('0') && *text <= Char('9'); ++text) {
        value = value * 10 + (*text - Char('0'));
        // Testing after each digit keeps value at 655359 or less, so a long run of digits cannot
        // overflow.
        if (value > kHighestPort)
            return defaultPort;
    }
    return negative || value == 0 ? defaultPort : static_cast<int>(value);
}

template <typename Char>
int reconcile(Char*& entry, int defaultPort, Char separator)
{
    if (entry == nullptr || *entry == Char(0) || separator == Char(0))
        return defaultPort;
    const std::basic_string_view<Char> text(entry);
    const size_t firstColon = text.find(Char(':'));
    // Both searches agree when there is one colon or none (both npos). "host:80" is split here,
    // while "fe80::1" goes on to the bracket test.
    if (firstColon == text.rfind(Char(':'))) {
        const size_t at = text.find(separator);
        if (at == text.npos)
            return defaultPort;
        entry[at] = Char(0);
        return portOf(entry + at + 1, defaultPort);
    }
    if (entry[0] != Char('['))
        return defaultPort;
    entry[0] = Char(' ');
    ++entry;
    const size_t close = text.find(Char(']'), 1);
    if (close == text.npos)
        return defaultPort;
    // close counts from the original start, but entry has moved by one. In "[::1]:80" close is 4,
    // and entry + 3 is the bracket.
    Char* bracket = entry + (close - 1);
    *bracket = Char(0);
    Char* port = bracket + 1;
    if (*port == separator)
        ++port;
    return portOf(port, defaultPort);
}

} // namespace

int reconcileHostSpcfrAndPortID(char*& entry, int defaultPort, char separator)
{
    return reconcile(entry, defaultPort, separator);
}

int reconcileHostSpcfrAndPortID(wchar_t*& entry, int defaultPort, wchar_t separator)
{
    return reconcile(entry, defaultPort, separator);
}
