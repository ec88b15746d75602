#pragma once
// The client's local time zone as a Windows time-zone record.

#include "Utils/QvpUtl/ClientTimeZone.h"

#include <ctime>

// Fills the record from the local time now (TZ and the system's zone): bias (minutes to add to
// local standard time for UTC), both names the zone's abbreviation, standard bias 0, daylight
// bias -60, and the United States' change-over dates (first Sunday of November and second
// Sunday of March, 2:00) for every zone. Returns 2 when daylight time is in effect (the bias
// then counts from standard time), 1 for standard time, and 0 when that cannot be told (the
// standard name is then "unknown"); 0 for a null record.
unsigned int GetTimeZoneInformation(_TIME_ZONE_INFORMATION* information);

// The same at another moment (tests).
unsigned int GetTimeZoneInformationAt(std::time_t when, _TIME_ZONE_INFORMATION* information);
