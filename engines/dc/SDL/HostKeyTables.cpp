/*
 * Builds the key code tables at compile time from a few short lists and some arithmetic. The plain
 * and the control table come from one function and share the function keys; only the control table
 * has letters and digits, so without a modifier those look up as 0. The two character tables are
 * indexed by character instead of scan code. Whatever is not filled in stays 0, which readers take
 * as not sent as a key.
 */
#include "dc/SDL/HostKeyTables.h"

namespace {

// The letters A to Z and the digits 1 to 9, 0 in SDL scan code order.
constexpr long letterKeys[26] = {0x1E41, 0x3042, 0x2E43, 0x2044, 0x1245, 0x2146, 0x2247, 0x2348, 0x1749,
                                 0x244A, 0x254B, 0x264C, 0x324D, 0x314E, 0x184F, 0x1950, 0x1051, 0x1352,
                                 0x1F53, 0x1454, 0x1655, 0x2F56, 0x1157, 0x2D58, 0x1559, 0x2C5A};
constexpr long digitKeys[10] = {0x0231, 0x0332, 0x0433, 0x0534, 0x0635, 0x0736, 0x0837, 0x0938, 0x0A39, 0x0B30};
constexpr int kScanCodeA = 4;
constexpr int kScanCode1 = 30;
constexpr int kScanCodeCapsLock = 57;

// One table assignment; index is a scan code in the key tables and a character in the
// single-character table.
struct Entry {
    int index;
    long code;
};

// The keys both the plain and the control table give.
constexpr Entry functionKeys[] = {
    {40, 0x1C0D}, {41, 0x011B}, {42, 0x0E08}, {43, 0x0F09}, {44, 0x3920}, // Return Escape Backspace Tab Space
    {68, 0x577A}, {69, 0x587B}, {70, 0x372C}, {71, 0x4691}, {72, 0x4513}, // F11 F12 PrintScreen ScrollLock Pause
    {73, 0x522D}, {74, 0x4724}, {75, 0x4921}, {76, 0x532E}, {77, 0x4F23}, // Insert Home PageUp Delete End
    {78, 0x5122}, {79, 0x4D27}, {80, 0x4B25}, {81, 0x5028}, {82, 0x4826}, // PageDown Right Left Down Up
    {83, 0x4590}, {101, 0x5D5D},                                          // NumLock/Clear Application
};

// Runs during constant evaluation, so an index outside the array stops the build instead of
// corrupting memory. F10, with i = 9, becomes 0x3B70 + 0x909 = 0x4479.
constexpr std::array<long, kHostKeyScanCodes> makeKeyTable(bool withControl)
{
    std::array<long, kHostKeyScanCodes> table{};
    for (const Entry& entry : functionKeys)
        table[entry.index] = entry.code;
    // F1 to F10: scan code and virtual key both rise by one.
    for (int i = 0; i < 10; ++i)
        table[58 + i] = 0x3B70 + i * 0x101;
    if (withControl) {
        for (int i = 0; i < 26; ++i)
            table[kScanCodeA + i] = letterKeys[i];
        for (int i = 0; i < 10; ++i)
            table[kScanCode1 + i] = digitKeys[i];
    } else {
        // Caps Lock has a code only while no Control, Alt or Command is held.
        table[kScanCodeCapsLock] = 0x3A14;
    }
    return table;
}

// Shifted symbols map to the key that bears them, so '!' gives 0x31 just as '1' does. Characters
// not listed, such as '#', stay 0.
constexpr std::array<long, 128> makeSingleCharacterKeys()
{
    std::array<long, 128> table{};
    constexpr Entry entries[] = {
        {'\b', 0x08}, {'\t', 0x09}, {'\r', 0x0D}, {0x1B, 0x1B}, {' ', 0x20}, {'!', 0x31}, {'$', 0x34},
        {'%', 0x35},  {'&', 0x37},  {'(', 0x39},  {')', 0x30},  {'*', 0x38}, {'^', 0x36}, {';', 0xBA},
        {0x7F, 0x2E},
    };
    for (const Entry& entry : entries)
        table[entry.index] = entry.code;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = c;
    for (int c = 'A'; c <= 'Z'; ++c) {
        table[c] = c;
        // Virtual keys have no case: 'a' and 'A' both give 0x41.
        table[c - 'A' + 'a'] = c;
    }
    return table;
}

// Digits and punctuation stay 0, so ClientIME_SendAsUnicode has them sent as characters.
constexpr std::array<long, 128> makeInputMethodKeys()
{
    std::array<long, 128> table{};
    table['\t'] = 0x0F09;
    table[' '] = 0x3920;
    for (int i = 0; i < 26; ++i) {
        table['A' + i] = letterKeys[i];
        table['a' + i] = letterKeys[i];
    }
    return table;
}

} // namespace

constinit const std::array<long, kHostKeyScanCodes> plainHostKeys = makeKeyTable(false);
constinit const std::array<long, kHostKeyScanCodes> controlHostKeys = makeKeyTable(true);
// Keypad Enter has the same code as Return, 0x1C0D; only the keypad result of GetHostKeyCode tells
// them apart.
constinit const std::array<long, 16> keypadHostKeys = {0x356F, 0x376A, 0x4A6D, 0x4E6B, 0x1C0D, 0x4F61,
                                                        0x5062, 0x5163, 0x4B64, 0x4C65, 0x4D66, 0x4767,
                                                        0x4868, 0x4969, 0x5260, 0x536E};
// The Command entries, fourth and eighth, repeat the Control code.
constinit const std::array<long, 8> modifierHostKeys = {0x1D11, 0x2A10, 0x3812, 0x1D11,
                                                         0x1D11, 0x3610, 0x3812, 0x1D11};
constinit const std::array<long, 128> singleCharacterKeys = makeSingleCharacterKeys();
constinit const std::array<long, 128> inputMethodKeys = makeInputMethodKeys();
