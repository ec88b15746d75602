#pragma once
// The key mapping table: one row per macOS key code 0 to 255, one entry per modifier state.

#include <array>
#include <cstdint>

struct KeyMappingEntry {
    std::uint8_t scanCode = 0;   // PC/AT set 1
    std::uint8_t virtualKey = 0; // Windows virtual-key code
    std::uint8_t third = 0;      // stored unchanged
    std::uint8_t fourth = 0;     // stored unchanged
};

// States in order: plain, Shift, Caps Lock, Shift with Caps Lock, Num Lock, Alt, Shift with Alt,
// Control.
constexpr int kKeyMappingStates = 8;
constexpr int kKeyMappingRows = 256;

using KeyMappingRow = std::array<KeyMappingEntry, kKeyMappingStates>;
using KeyMappingTable = std::array<KeyMappingRow, kKeyMappingRows>;
