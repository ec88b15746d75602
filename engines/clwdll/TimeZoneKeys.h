#pragma once
// The Windows time-zone key name of the client's zone, found from the zone's abbreviation in a
// table of "<zone>:<key>" rows, or else from its UTC offset.

#include "Utils/QvpUtl/ClientTimeZone.h"

#include <cstdint>
#include <span>

// The key table in search order (made by tools/timezone_rows).
std::span<const wchar_t* const> timeZoneKeyRows();

// The key of the first row that is longer than the standard name and begins with it (case
// counts): the text after the row's last ':'. Without such a row, the key of the whole-hour
// UTC offset: index 12 - bias / 60 of the offset table, limited to its ends (-12 and +14
// hours). Written into the record's key name, cut to fit.
void findTimeZoneKeyName(_CLIENT_TZI* information);

// The offset table's key for a bias in minutes (as above).
const wchar_t* timeZoneKeyOfBias(std::int64_t bias);
