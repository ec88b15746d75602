/*
 * Checks the time zone record and its key by setting TZ for one scope, filling a record for a
 * fixed moment and comparing it with expected values. GetTimeZoneInformationAt fills the names and
 * biases first and findTimeZoneKeyName then derives the key from that same record, so the two
 * calls keep this order. The zone cases are also put to the date and python3 programs, which have
 * to be installed for that test to pass. The other tests cover the change-over dates, the key
 * search and the rows it draws on.
 */
#include "clwdll/TimeZoneInformation.h"
#include "clwdll/TimeZoneKeys.h"

#include "tests/jutl/support/ScopedEnvironment.h"
#include "tests/support/Tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>

namespace {

constexpr std::time_t kJanuary = 1768478400;  // 2026-01-15 12:00 UTC
constexpr std::time_t kJuly = 1784116800;     // 2026-07-15 12:00 UTC

// Keeps just the low byte of each character, so the result is faithful for ASCII text such as the
// names and keys here. The text must end in a zero.
std::string narrow(const wchar_t* text)
{
    std::string out;
    for (; *text != L'\0'; ++text)
        out += static_cast<char>(*text);
    return out;
}

// Strips the newlines a tool prints at its end, so "CET+0100\n" compares equal to "CET+0100";
// empty output stays empty.
std::string text(const std::vector<unsigned char>& output)
{
    std::string value(output.begin(), output.end());
    while (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

struct Case {
    const char* tz;
    std::time_t when;
    const char* name;
    // Minutes to add to local standard time to reach UTC, negative east of it. The daylight hour
    // is left out: PST8PDT has 480 in January and in July.
    std::int64_t bias;
    // 1 while standard time is in force at that moment, 2 during daylight time.
    unsigned int zoneId;
    const char* key;
    bool named;  // a zone of the database, which Python's zoneinfo knows
};

// The last two rows use POSIX rules, whose sign counts westwards: "<+15>-15" lies 15 hours east of
// UTC, hence the bias of -900. ZoneInfo looks zones up by name and cannot take such a rule, so
// date alone checks these.
const Case kCases[] = {
    {"CET", kJanuary, "CET", -60, 1, "Central Europe Standard Time", true},
    {"Europe/Berlin", kJuly, "CEST", -60, 2, "Central Europe Standard Time", true},
    {"PST8PDT", kJanuary, "PST", 480, 1, "Pacific Standard Time", true},
    {"PST8PDT", kJuly, "PDT", 480, 2, "Pacific Standard Time", true},
    {"EST", kJanuary, "EST", 300, 1, "Eastern Standard Time", true},
    {"Asia/Tokyo", kJuly, "JST", -540, 1, "Tokyo Standard Time", true},
    {"Asia/Kolkata", kJanuary, "IST", -330, 1, "West Asia Standard Time", true},
    {"UTC", kJanuary, "UTC", 0, 1, "UTC", true},
    {"<+15>-15", kJanuary, "+15", -900, 1, "Line Islands Standard Time", false},
    {"<-13>13", kJanuary, "-13", 780, 1, "Dateline Standard Time", false},
};

} // namespace

// Each zone's record and key, with date(1) and Python's zoneinfo as oracles of the abbreviation
// and the offset at that moment.
TEST(TimeZone, RecordsAndKeysOfZonesAgainstDateAndZoneinfo)
{
    for (const Case& c : kCases) {
        ScopedEnvironment tz("TZ", c.tz);
        _CLIENT_TZI information;
        information.ZoneId = GetTimeZoneInformationAt(c.when, &information);
        findTimeZoneKeyName(&information);
        EXPECT_EQ(narrow(information.StandardName), c.name) << c.tz;
        // Both names carry the abbreviation in force at the moment asked for, so for Berlin in
        // July StandardName is "CEST" too.
        EXPECT_EQ(narrow(information.DaylightName), c.name) << c.tz;
        EXPECT_EQ(information.Bias, c.bias) << c.tz;
        EXPECT_EQ(information.ZoneId, c.zoneId) << c.tz;
        EXPECT_EQ(narrow(information.KeyName), c.key) << c.tz;
        EXPECT_EQ(information.StandardBias, 0);
        // Expected even of zones without daylight time, such as Asia/Tokyo.
        EXPECT_EQ(information.DaylightBias, -60);

        // The offset east of UTC in minutes as the oracles give it.
        const std::int64_t offset = -(information.Bias - (c.zoneId == 2 ? 60 : 0));
        // Builds what date prints for "+%Z%z". Berlin in July has bias -60 and zone 2, so the
        // offset is 120 and the digits 0, 2, 0, 0 give "CEST+0200"; Kolkata's 330 gives
        // "IST+0530". The digits come from the magnitude, because dividing a negative offset would
        // put signs among them.
        std::ostringstream zone;
        zone << c.name << (offset < 0 ? '-' : '+');
        const std::int64_t magnitude = offset < 0 ? -offset : offset;
        zone << (magnitude / 600) << (magnitude / 60 % 10) << (magnitude % 60 / 10) << (magnitude % 10);
        EXPECT_EQ(text(toolOutput({"env", std::string("TZ=") + c.tz, "date", "-d", "@" + std::to_string(c.when),
                                   "+%Z%z"})),
                  zone.str());
        if (c.named) {
            // In standard time d.dst() is a zero timedelta, which counts as false and prints 1.
            const std::string python = "import datetime, zoneinfo, sys\n"
                                       "z = zoneinfo.ZoneInfo(sys.argv[1])\n"
                                       "d = datetime.datetime.fromtimestamp(int(sys.argv[2]), z)\n"
                                       "print(d.tzname(), int(d.utcoffset().total_seconds()) // 60, 2 if d.dst() else 1)";
            EXPECT_EQ(text(toolOutput({"python3", "-c", python, c.tz, std::to_string(c.when)})),
                      std::string(c.name) + " " + std::to_string(offset) + " " + std::to_string(c.zoneId));
        }
    }
}

// Tokyo keeps no daylight time, yet its record names the first Sunday of November and the second
// Sunday of March, both at 2:00. With year 0, wDay counts the weekday's occurrence within the
// month instead of giving a date.
TEST(TimeZone, ChangeOverDatesAreThoseOfTheUnitedStatesForEveryZone)
{
    ScopedEnvironment tz("TZ", "Asia/Tokyo");
    _TIME_ZONE_INFORMATION information;
    GetTimeZoneInformationAt(kJuly, &information);
    const _SYSTEMTIME& standard = information.StandardDate;
    const _SYSTEMTIME& daylight = information.DaylightDate;
    EXPECT_EQ((std::vector<int>{standard.wYear, standard.wMonth, standard.wDayOfWeek, standard.wDay, standard.wHour,
                                standard.wMinute, standard.wSecond, standard.wMilliseconds}),
              (std::vector<int>{0, 11, 0, 1, 2, 0, 0, 0}));
    EXPECT_EQ((std::vector<int>{daylight.wYear, daylight.wMonth, daylight.wDayOfWeek, daylight.wDay, daylight.wHour,
                                daylight.wMinute, daylight.wSecond, daylight.wMilliseconds}),
              (std::vector<int>{0, 3, 0, 2, 2, 0, 0, 0}));
    EXPECT_EQ(GetTimeZoneInformation(nullptr), 0u);
}

TEST(TimeZone, KeySearchTakesTheFirstLongerRowAndFallsBackOnTheOffset)
{
    struct Search {
        const wchar_t* name;
        std::int64_t bias;
        const char* key;
    };
    // The "XYZ" searches leave the decision to the bias: 90 lies between two whole hours and
    // yields the Azores key, while -9999 and 9999, beyond any real offset, end at the outermost
    // keys.
    for (const Search& s : {Search{L"", 0, "UTC"}, Search{L"EST", 300, "Eastern Standard Time"},
                            Search{L"PST", 480, "Pacific Standard Time"}, Search{L"GMT", 0, "GMT Standard Time"},
                            Search{L"America/Denver", 420, "Mountain Standard Time"},
                            Search{L"cet", -60, "Central Europe Standard Time"}, Search{L"XYZ", -780, "Samoa Standard Time"},
                            Search{L"XYZ", 90, "Azores Standard Time"}, Search{L"XYZ", -9999, "Line Islands Standard Time"},
                            Search{L"XYZ", 9999, "Dateline Standard Time"}}) {
        _CLIENT_TZI information;
        // wcsncpy writes no terminator when the source fills the whole count; the names here are
        // far shorter than 31, so the rest is padded with zeros.
        std::wcsncpy(information.StandardName, s.name, 31);
        information.Bias = s.bias;
        findTimeZoneKeyName(&information);
        EXPECT_EQ(narrow(information.KeyName), s.key) << narrow(s.name) << " " << s.bias;
    }
}

// The table keeps the rows without "/" in their order, and begins with "Africa/Abidjan:UTC".
TEST(TimeZone, KeyTableRows)
{
    const auto rows = timeZoneKeyRows();
    EXPECT_EQ(narrow(rows[0]), "Africa/Abidjan:UTC");
    std::vector<std::string> plain;
    size_t withSlash = 0;
    for (const wchar_t* row : rows) {
        const std::string each = narrow(row);
        // Fatal, because the split below needs the colon. A slash counts only in the part before
        // it.
        ASSERT_NE(each.find(':'), std::string::npos) << each;
        if (each.substr(0, each.find(':')).find('/') == std::string::npos)
            plain.push_back(each);
        else
            ++withSlash;
    }
    // Fatal as well: the checks by index below need at least seven rows.
    ASSERT_EQ(plain.size(), 46u);
    EXPECT_EQ(plain.front(), "CET:Central Europe Standard Time");
    EXPECT_EQ(plain[1], "CST6CDT:Central Standard Time");
    EXPECT_EQ(plain[5], "EST:Eastern Standard Time");
    EXPECT_EQ(plain[6], "EST5EDT:Eastern Standard Time");
    EXPECT_EQ(plain.back(), "Zulu:GMT Standard Time");
    EXPECT_GT(withSlash, 500u);
}
