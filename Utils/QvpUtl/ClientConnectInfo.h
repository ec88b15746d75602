#pragma once
// What the client reports about itself to the host: the 128-byte capability record and the
// connect information, which the session thread holds for the whole run and the session
// component fills in.

#include <cstdint>
#include <optional>
#include <string>

#include "Utils/QvpUtl/ClientTimeZone.h"

struct tagClientCapabilities {
    std::int32_t leadingValue = 0;         // always 24
    std::uint32_t md5CacheMaximum = 0;     // "-md5max", 0xFFFFFFFF by default
    std::uint32_t md5CacheMinimum = 0;     // "-md5min"
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    std::int64_t workArea[4] = {};         // a, b, c, d
    std::int64_t reserved[4] = {};
    std::uint64_t optionFlags = 0;
    std::uint64_t modeFlags = 0;
    std::int64_t fixedValue = 0;           // always 2
    std::uint64_t clientFlags = 0;
    std::int32_t trailingValues[2] = {};
};
static_assert(sizeof(tagClientCapabilities) == 128, "the capability record is 128 bytes");

constexpr int ClientTokenLength = 16;

struct tagSC_ClientConnectInfo {
    std::wstring commandLine;                 // the program's arguments joined into one text
    std::wstring secondText;                  // always empty in this client
    tagClientCapabilities capabilities;
    std::int32_t sessionId = 0;               // "-sessionID", then the host's id (attach)
    std::optional<std::wstring> bridgeTarget; // host that the next connection relays through
    std::int32_t hostClientId = 0;            // given by the host when it attaches; 0 until then
    std::int32_t serverId = 0;                // "-serverID"
    unsigned char clientToken[ClientTokenLength] = {};  // random, first byte never 0
    std::int32_t attachValue = 0;
    wchar_t authority[260] = {};              // "-authority"
    std::optional<std::wstring> credentials;  // "-credentials"
    _CLIENT_TZI timeZone;
    std::int32_t clientVersion[4] = {6, 0, 1, 28571};
    std::wstring localeB;                     // LANG, "en_US.UTF-8" when unset
    std::wstring localeA;                     // the same value
    std::optional<std::wstring> computerName; // the machine's host name
};

// The layouts the host asks for.
enum SC_ClientConnectInfoSchema : int {};
enum ClientCapabilitiesSchema : int {};
enum TIME_ZONE_INFORMATION_SCHEMA : int {};
enum ClientPrintingEnvironmentSchema : int {};
