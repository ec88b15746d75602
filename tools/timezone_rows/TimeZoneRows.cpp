// Writes the rows of the client's time-zone key table: "<zone>:<Windows key name>" as wide
// string literals, one per line, for engines/clwdll/TimeZoneKeyRows.inc.
//
// The rows of the zones named area/location come from the time-zone database's compiled source
// (tzdata.zi: its zones and links) and ICU's correspondence of zone names and Windows key names
// (ucal_getWindowsTimeZoneID); a zone that ICU does not map is left out, and the first row,
// "Africa/Abidjan:UTC", keeps the client's key. The rows of the names
// without "/" are the client's own and keep their order. The result is sorted by zone name,
// with those rows placed among the others where their names fall.
//
// Run once, on a machine with ICU (libicu-dev) and tzdata; the build does not need either:
//   g++ -std=c++20 -O2 tools/timezone_rows/TimeZoneRows.cpp -o /tmp/tzrows -licui18n -licuuc
//   /tmp/tzrows /usr/share/zoneinfo/tzdata.zi > engines/clwdll/TimeZoneKeyRows.inc

#include <unicode/ucal.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The rows of names without "/", in the client's order.
const char* const kPlainRows[] = {
    "CET:Central Europe Standard Time", "CST6CDT:Central Standard Time", "CST:Central Standard Time",
    "Cuba:Cuba Standard Time", "EET:GTB Standard Time", "EST:Eastern Standard Time",
    "EST5EDT:Eastern Standard Time", "Egypt:Egypt Standard Time", "Eire:GMT Standard Time", "GB:GMT Standard Time",
    "GB-Eire:GMT Standard Time", "GMT:GMT Standard Time", "GMT+0:GMT Standard Time", "GMT-0:GMT Standard Time",
    "GMT0:GMT Standard Time", "Greenwich:Greenwich Standard Time", "HST:Aleutian Standard Time",
    "Hongkong:China Standard Time", "Iceland:Greenwich Standard Time", "Iran:Iran Standard Time",
    "Israel:Israel Standard Time", "Jamaica:Eastern Standard Time", "Japan:Tokyo Standard Time",
    "Kwajalein:Fiji Standard Time", "Libya:Libya Standard Time", "MET:Central Europe Standard Time",
    "MST:Mountain Standard Time", "MST7MDT:Mountain Standard Time", "NZ:New Zealand Standard Time",
    "NZ-CHAT:Chatham Islands Standard Time", "Navajo:Mountain Standard Time", "PRC:China Standard Time",
    "PST8PDT:Pacific Standard Time", "PST:Pacific Standard Time", "Poland:Central European Standard Time",
    "Portugal:GMT Standard Time", "ROC:Taipei Standard Time", "ROK:Korea Standard Time",
    "Singapore:Singapore Standard Time", "Turkey:Turkey Standard Time", "UCT:UTC", "UTC:UTC", "Universal:UTC",
    "W-SU:Russian Standard Time", "WET:UTC", "Zulu:GMT Standard Time",
};

// Rows of area/location zones whose key the client fixes, whatever ICU says.
const char* const kFixedRows[] = {"Africa/Abidjan:UTC"};

const std::set<std::string> kAreas = {"Africa",   "America", "Antarctica", "Arctic", "Asia",   "Atlantic",
                                      "Australia", "Brazil", "Canada",     "Chile",  "Etc",    "Europe",
                                      "Indian",   "Mexico",  "Pacific",    "US"};

// Zone and link names of tzdata.zi ("Z name ..." and "L target name").
std::vector<std::string> zoneNames(std::istream& in)
{
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind, first, second;
        fields >> kind >> first >> second;
        if (kind == "Z")
            names.push_back(first);
        else if (kind == "L")
            names.push_back(second);
    }
    return names;
}

std::string windowsKeyOf(const std::string& zone)
{
    UChar id[128];
    UChar windows[128];
    UErrorCode status = U_ZERO_ERROR;
    u_uastrcpy(id, zone.c_str());
    const int32_t length = ucal_getWindowsTimeZoneID(id, -1, windows, 128, &status);
    if (U_FAILURE(status) || length <= 0)
        return "";
    char text[128];
    u_austrncpy(text, windows, sizeof text - 1);
    text[std::min<int32_t>(length, sizeof text - 1)] = '\0';
    return text;
}

std::string zoneOf(const std::string& row)
{
    return row.substr(0, row.find(':'));
}

std::string keyOf(const std::string& zone)
{
    for (const char* row : kFixedRows)
        if (zoneOf(row) == zone)
            return std::string(row).substr(zone.size() + 1);
    return windowsKeyOf(zone);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s tzdata.zi\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    std::vector<std::string> names = zoneNames(in);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::vector<std::string> areaRows;
    for (const std::string& name : names) {
        const size_t slash = name.find('/');
        if (slash == std::string::npos || kAreas.count(name.substr(0, slash)) == 0)
            continue;
        if (const std::string key = keyOf(name); !key.empty())
            areaRows.push_back(name + ":" + key);
    }
    std::vector<std::string> rows;
    size_t plain = 0;
    for (const std::string& row : areaRows) {
        while (plain < std::size(kPlainRows) && zoneOf(kPlainRows[plain]) < zoneOf(row))
            rows.push_back(kPlainRows[plain++]);
        rows.push_back(row);
    }
    while (plain < std::size(kPlainRows))
        rows.push_back(kPlainRows[plain++]);

    std::printf("// Made by tools/timezone_rows from tzdata.zi and ICU's zone correspondence; do not edit.\n");
    std::printf("// %zu rows (%zu of zones named area/location).\n", rows.size(), areaRows.size());
    for (const std::string& row : rows)
        std::printf("L\"%s\",\n", row.c_str());
    return 0;
}
