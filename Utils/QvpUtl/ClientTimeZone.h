#pragma once
// The client's time zone in a Windows host's terms: the time-zone record (bias, names,
// change-over dates and biases), whether standard or daylight time is in effect, and the name
// of the Windows time-zone key.

#include <cstdint>

struct _SYSTEMTIME {
    std::uint16_t wYear = 0;
    std::uint16_t wMonth = 0;
    std::uint16_t wDayOfWeek = 0;
    std::uint16_t wDay = 0;
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
    std::uint16_t wMilliseconds = 0;
};

struct _TIME_ZONE_INFORMATION {
    std::int64_t Bias = 0;  // minutes to add to local standard time to get UTC
    wchar_t StandardName[32] = {};
    _SYSTEMTIME StandardDate;
    std::int64_t StandardBias = 0;
    wchar_t DaylightName[32] = {};
    _SYSTEMTIME DaylightDate;
    std::int64_t DaylightBias = 0;
};

// Zone ids: what GetTimeZoneInformation found.
enum : std::int64_t {
    TIME_ZONE_ID_UNKNOWN = 0,
    TIME_ZONE_ID_STANDARD = 1,
    TIME_ZONE_ID_DAYLIGHT = 2,
};

struct _CLIENT_TZI : _TIME_ZONE_INFORMATION {
    std::int64_t ZoneId = TIME_ZONE_ID_UNKNOWN;
    wchar_t KeyName[128] = {};
};
