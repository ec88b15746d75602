/*
 * Chooses a Windows time-zone key in two steps: a prefix search through the included rows, then a
 * table indexed by whole-hour offset. The record's standard name and bias are the input and its
 * key name the output, so the first two must be filled in beforehand.
 */
#include "clwdll/TimeZoneKeys.h"

#include <cwchar>

namespace {

constexpr const wchar_t* kRows[] = {
#include "clwdll/TimeZoneKeyRows.inc"
};

// By 12 plus the UTC offset in whole hours.
constexpr const wchar_t* kKeysByOffset[] = {
    L"Dateline Standard Time",       L"UTC-11",
    L"Aleutian Standard Time",       L"Alaskan Standard Time",
    L"Pacific Standard Time",        L"Mountain Standard Time",
    L"Central Standard Time",        L"Eastern Standard Time",
    L"Atlantic Standard Time",       L"SA Eastern Standard Time",
    L"Mid-Atlantic Standard Time",   L"Azores Standard Time",
    L"GMT Standard Time",            L"Central Europe Standard Time",
    L"E. Europe Standard Time",      L"Russian Standard Time",
    L"Arabian Standard Time",        L"West Asia Standard Time",
    L"Central Asia Standard Time",   L"North Asia Standard Time",
    L"China Standard Time",          L"Tokyo Standard Time",
    L"AUS Eastern Standard Time",    L"Norfolk Standard Time",
    L"Fiji Standard Time",           L"Samoa Standard Time",
    L"Line Islands Standard Time",
};

constexpr std::int64_t kUtcIndex = 12;
constexpr std::int64_t kLastIndex = static_cast<std::int64_t>(std::size(kKeysByOffset)) - 1;

} // namespace

std::span<const wchar_t* const> timeZoneKeyRows()
{
    return kRows;
}

const wchar_t* timeZoneKeyOfBias(std::int64_t bias)
{
    // The division truncates towards zero, so part hours move towards UTC: bias 300 gives index 7
    // (Eastern), bias -330 gives 12 + 5 = 17 (West Asia).
    std::int64_t index = kUtcIndex - bias / 60;
    if (index < 0)
        index = 0;
    if (index > kLastIndex)
        index = kLastIndex;
    return kKeysByOffset[index];
}

void findTimeZoneKeyName(_CLIENT_TZI* information)
{
    if (information == nullptr)
        return;
    const size_t nameLength = wcsnlen(information->StandardName, std::size(information->StandardName));
    const wchar_t* key = nullptr;
    for (const wchar_t* row : kRows) {
        if (std::wcslen(row) > nameLength && std::wcsncmp(row, information->StandardName, nameLength) == 0) {
            // Relies on the matched row holding a ':', since wcsrchr returns null without one.
            key = std::wcsrchr(row, L':') + 1;
            break;
        }
    }
    if (key == nullptr)
        key = timeZoneKeyOfBias(information->Bias);
    const size_t capacity = std::size(information->KeyName);
    std::wcsncpy(information->KeyName, key, capacity - 1);
    // wcsncpy writes no terminator when the key has capacity - 1 characters or more.
    information->KeyName[capacity - 1] = L'\0';
}
