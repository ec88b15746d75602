/*
 * Turns the C library's local time into a Windows time-zone record, which counts its offset the
 * other way round. The entry without a moment only supplies the current time; the other does the
 * work.
 */
#include "clwdll/TimeZoneInformation.h"

#include <cwchar>
#include <iterator>

namespace {

// The abbreviation widened (ASCII and the process locale's characters alike) into a name field.
template <size_t N>
void setName(wchar_t (&field)[N], const char* text)
{
    std::mbstate_t state{};
    const char* source = text != nullptr ? text : "";
    const size_t converted = std::mbsrtowcs(field, &source, N - 1, &state);
    // A failed conversion may leave part of the text behind, so the field is emptied; otherwise
    // the count is at most N - 1 and the terminator fits.
    field[converted == static_cast<size_t>(-1) ? 0 : converted] = L'\0';
}

} // namespace

unsigned int GetTimeZoneInformation(_TIME_ZONE_INFORMATION* information)
{
    return GetTimeZoneInformationAt(std::time(nullptr), information);
}

unsigned int GetTimeZoneInformationAt(std::time_t when, _TIME_ZONE_INFORMATION* information)
{
    if (information == nullptr)
        return TIME_ZONE_ID_UNKNOWN;
    tzset();
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr)
        local.tm_isdst = -1;
    information->Bias = -(static_cast<std::int64_t>(local.tm_gmtoff) / 60);
    information->StandardBias = 0;
    information->DaylightBias = -60;
    information->StandardDate = _SYSTEMTIME{0, 11, 0, 1, 2, 0, 0, 0};
    information->DaylightDate = _SYSTEMTIME{0, 3, 0, 2, 2, 0, 0, 0};
    setName(information->StandardName, local.tm_zone);
    setName(information->DaylightName, local.tm_zone);
    if (local.tm_isdst > 0) {
        // tm_gmtoff already includes the daylight hour: New York in summer has -14400 seconds, so
        // 240 minutes, and 300 after this step.
        information->Bias += 60;
        return TIME_ZONE_ID_DAYLIGHT;
    }
    if (local.tm_isdst == 0)
        return TIME_ZONE_ID_STANDARD;
    setName(information->StandardName, "unknown");
    return TIME_ZONE_ID_UNKNOWN;
}
