#pragma once
// The session thread's command line: the options it reads (matched without regard to case, in
// the whole argument list) and the text of the arguments that the session reports to the host,
// with the authority and credentials taken from that text.

#include "Utils/QvpUtl/ClientConnectInfo.h"

#include <string>

struct SessionOptions {
    static constexpr size_t MaxHostListBytes = 2047;
    static constexpr size_t MaxPasswordValueBytes = 127;  // "-p", quotes included
    static constexpr size_t MaxCommandLineCharacters = 1023;
    static constexpr size_t MaxPortTextBytes = 127;

    std::string hostList;         // "-h"
    int defaultPort = 491;        // "-hp"
    bool compression = true;      // "-c", "-nc"
    int sessionId = 0;            // "-sessionID"
    int serverId = 0;             // "-serverID"
    int reconnectAttempts = 5;    // "-autoreconnect"
    std::string passwordValue;    // "-p", as it goes into the command line text
};

// Reads the options of argv[1] to argv[argc - 1]. An option that takes a value takes the next
// argument (none when it stands last: ignored); a later occurrence overrides an earlier one.
// Numbers read like atoi but saturate instead of overflowing; a "-hp" port outside 1 to 65535
// reads as 0. Overlong texts are cut at a character boundary.
SessionOptions readSessionOptions(int argc, char** argv);

// The decimal number at the start of text (blanks, an optional sign, digits), saturated to int's
// range; 0 without digits.
int readNumber(std::string_view text);

// The arguments after the program path as one text: joined by single blanks, an argument holding
// a blank in double quotes (unless the one before is "-r"; the first always), an empty one as two
// quotes, "-p" followed by a blank and the processed value in place of its own value. Cut to 1023
// characters. rSwitch is set to the text's offset of the first argument that is exactly "-r"
// (npos without one).
std::wstring sessionCommandLineText(int argc, char** argv, const SessionOptions& options, size_t& rSwitch);

// Fills the connect information from the options and the text: command line, empty second text,
// session and server ids, the client version, authority and credentials. "-authority" and
// "-credentials" count only before the "-r" argument; their value starts one character after the
// name and runs to the next blank, or, opening with a double quote, to the next one (no closing
// quote: no value). The authority is cut to 259 characters.
void fillConnectInfo(tagSC_ClientConnectInfo& info, int argc, char** argv, const SessionOptions& options);
