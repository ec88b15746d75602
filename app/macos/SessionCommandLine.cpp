/*
 * Reads the argument list twice for different ends. readSessionOptions picks out the typed
 * options; sessionCommandLineText then joins the arguments into one text, putting the already
 * processed "-p" value in place of the raw one. fillConnectInfo builds that text first and looks
 * up the authority and credentials in it, so both obey its quoting and its length limit. The
 * options passed in should come from the same arguments.
 */
#include "app/macos/SessionCommandLine.h"

#include "jutl/LookAlikes.h"
#include "platform/bundle/LocalizedString.h"

#include <climits>
#include <cwchar>
#include <optional>
#include <strings.h>
#include <vector>

namespace {

bool is(const char* argument, const char* option)
{
    return strcasecmp(argument, option) == 0;
}

std::string cut(std::string_view text, size_t limit)
{
    return std::string(text.substr(0, utf8PrefixLength(text, limit)));
}

// A lone "-" stands for an empty value. A value with a blank is cut to 125 bytes so that it fits
// in 127 with its two quotes; cutting after quoting could lose the closing one.
std::string passwordValue(std::string_view value)
{
    if (value.size() == 1 && (value[0] == '-'))
        return {};
    if (value.find(' ') == std::string_view::npos)
        return cut(value, SessionOptions::MaxPasswordValueBytes);
    return '"' + cut(value, SessionOptions::MaxPasswordValueBytes - 2) + '"';
}

// Text after the digits is ignored, so "491x" gives 491, while "70000" and "abc" both give 0.
int readPort(std::string_view text)
{
    const int port = readNumber(text.substr(0, SessionOptions::MaxPortTextBytes));
    return port >= 1 && port <= 65535 ? port : 0;
}

std::wstring toWide(const std::string& text)
{
    // With length -1 the count includes the terminating null. The result is built from the buffer
    // as a C string, which drops that null again.
    const int needed = MultiByteToWideChar(0, 0, text.c_str(), -1, nullptr, 0);
    if (needed <= 0)
        return {};
    std::vector<wchar_t> wide(static_cast<size_t>(needed));
    if (MultiByteToWideChar(0, 0, text.c_str(), -1, wide.data(), needed) == 0)
        return {};
    return std::wstring(wide.data());
}

// The value of the named option in the text (see fillConnectInfo).
std::optional<std::wstring> valueAfter(const std::wstring& text, const wchar_t* name, size_t rSwitch)
{
    // Only the first occurrence counts: when it lies behind the "-r" offset there is no value.
    const size_t at = text.find(name);
    if (at == std::wstring::npos || (rSwitch != std::wstring::npos && rSwitch < at))
        return std::nullopt;
    // Skips the name and one separator, whatever that is. In "-authority abc -h x" the name starts
    // at 0 and is 10 long, so the value starts at 11, the next blank is at 14 and the result is
    // "abc".
    const size_t start = at + std::wcslen(name) + 1;
    if (start >= text.size())
        return std::nullopt;
    if (text[start] == L'"') {
        const size_t close = text.find(L'"', start + 1);
        if (close == std::wstring::npos)
            return std::nullopt;
        return text.substr(start + 1, close - start - 1);
    }
    const size_t blank = text.find(L' ', start);
    return text.substr(start, blank == std::wstring::npos ? std::wstring::npos : blank - start);
}

} // namespace

int readNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping after each digit keeps the next multiplication within long long, however many
        // digits follow. The limit is one above INT_MAX so that a negative number can reach
        // INT_MIN: "-99999999999" gives -2147483648, and without the sign 2147483647.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

SessionOptions readSessionOptions(int argc, char** argv)
{
    SessionOptions options;
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        if (is(option, "-c")) {
            options.compression = true;
            continue;
        }
        if (is(option, "-nc")) {
            options.compression = false;
            continue;
        }
        // "-authority" and "-credentials" are listed only so that their values are stepped over;
        // otherwise an authority spelled "-c" would be read as an option. Their values are taken
        // from the joined text later.
        const bool takesValue = is(option, "-h") || is(option, "-hp") || is(option, "-sessionID") ||
                                is(option, "-serverID") || is(option, "-autoreconnect") || is(option, "-p") ||
                                is(option, "-authority") || is(option, "-credentials");
        if (!takesValue || i + 1 >= argc)
            continue;
        const std::string_view value = argv[++i];
        if (is(option, "-h"))
            options.hostList = cut(value, SessionOptions::MaxHostListBytes);
        else if (is(option, "-hp"))
            options.defaultPort = readPort(value);
        else if (is(option, "-sessionID"))
            options.sessionId = readNumber(value);
        else if (is(option, "-serverID"))
            options.serverId = readNumber(value);
        else if (is(option, "-autoreconnect"))
            options.reconnectAttempts = readNumber(value);
        else if (is(option, "-p"))
            options.passwordValue = passwordValue(value);
    }
    return options;
}

std::wstring sessionCommandLineText(int argc, char** argv, const SessionOptions& options, size_t& rSwitch)
{
    rSwitch = std::wstring::npos;
    std::wstring text;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i > 1)
            text += L' ';
        // Taken after the joining blank was added, so the offset points at the dash itself. Unlike
        // the other options, "-r" is matched with its case.
        if (argument == "-r" && rSwitch == std::wstring::npos)
            rSwitch = text.size();
        // The processed value already carries its quotes, so it bypasses the quoting below. With
        // several "-p" options, each one shows the value that was read last.
        if (is(argument.c_str(), "-p")) {
            text += toWide(argument) + L' ' + toWide(options.passwordValue);
            ++i;
            continue;
        }
        // The test for the first argument comes before the look at its predecessor, which would be
        // the program path.
        const bool quoted = argument.find(' ') != std::string::npos && (i == 1 || !is(argv[i - 1], "-r"));
        if (argument.empty())
            text += L"\"\"";
        else if (quoted)
            text += L'"' + toWide(argument) + L'"';
        else
            text += toWide(argument);
    }
    // The cut comes last and leaves rSwitch alone, so the offset may lie beyond the text. Lookups
    // still work then, as whatever is found lies before it. A quoted value that loses its closing
    // quote here counts as absent.
    if (text.size() > SessionOptions::MaxCommandLineCharacters)
        text.resize(SessionOptions::MaxCommandLineCharacters);
    return text;
}

void fillConnectInfo(tagSC_ClientConnectInfo& info, int argc, char** argv, const SessionOptions& options)
{
    size_t rSwitch = std::wstring::npos;
    info.commandLine = sessionCommandLineText(argc, argv, options, rSwitch);
    info.secondText.clear();
    info.sessionId = options.sessionId;
    info.serverId = options.serverId;
    info.clientVersion[0] = 6;
    info.clientVersion[1] = 0;
    info.clientVersion[2] = 1;
    info.clientVersion[3] = 28571;
    info.authority[0] = L'\0';
    if (auto authority = valueAfter(info.commandLine, L"-authority", rSwitch)) {
        // One element is kept back for the terminator, so an overlong authority is shortened
        // instead of overrunning the array.
        const size_t length = std::min(authority->size(), std::size(info.authority) - 1);
        std::wmemcpy(info.authority, authority->data(), length);
        info.authority[length] = L'\0';
    }
    // Assigned even when nothing is found, so credentials from an earlier fill do not linger.
    info.credentials = valueAfter(info.commandLine, L"-credentials", rSwitch);
}
