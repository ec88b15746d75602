#pragma once
// Constant tables of the compact point code: the code length by first byte, the field widths of
// the absolute forms and the three step tables of the relative forms.

#include <array>

// Total length of a code by its first byte: 2, 3 or 4 for the absolute forms, -1 for the long
// form (two wire integers follow), 2 for a recent value plus a step, 1 for a repeat.
inline constexpr std::array<signed char, 256> length_of_advancedEncodePoint_fromFirstByte_lut = [] {
    std::array<signed char, 256> lut{};
    for (int b = 0; b < 256; ++b) {
        if (b < 0x40)
            lut[b] = 2;
        else if (b < 0x60)
            lut[b] = 3;
        else if (b < 0x70)
            lut[b] = 4;
        else if (b < 0x80)
            lut[b] = -1;
        else if (b < 0xE0)
            lut[b] = 2;
        else
            lut[b] = 1;
    }
    return lut;
}();

// Bits of x and of y in an absolute code, by code length - 2.
inline constexpr int NXspec[8] = {7, 11, 14, 18, 21, 25, 28, 32};
inline constexpr int NYspec[8] = {7, 10, 14, 17, 21, 24, 28, 32};

namespace qvg_detail {
// Steps of the diagonal table: -16..-1 and 1..16, never 0.
constexpr short xyStep(int n) { return static_cast<short>(n <= 15 ? n - 16 : n - 15); }
// Steps of the horizontal and vertical tables: -512..-1 and 1..512, never 0.
constexpr short hvStep(int k) { return static_cast<short>(k <= 511 ? k - 512 : k - 511); }
} // namespace qvg_detail

// Table 0: entry k is the pair (xyStep(k >> 5), xyStep(k & 31)), stored as dx, dy.
inline constexpr std::array<short, 2048> qvg_xy = [] {
    std::array<short, 2048> table{};
    for (int k = 0; k < 1024; ++k) {
        table[2 * k] = qvg_detail::xyStep(k >> 5);
        table[2 * k + 1] = qvg_detail::xyStep(k & 31);
    }
    return table;
}();

// Tables 1 and 2 share one array [0, g(0), 0, g(1), ..., 0, g(1023), 0]: read from its first
// element, entry k is (0, g(k)) (vertical); from its second, (g(k), 0) (horizontal).
inline constexpr std::array<short, 2049> qvg_hv = [] {
    std::array<short, 2049> table{};
    for (int k = 0; k < 1024; ++k)
        table[2 * k + 1] = qvg_detail::hvStep(k);
    return table;
}();

// The three step tables by the two table bits of the first byte: 0 diagonal, 1 horizontal,
// 2 vertical. Each entry k is read as the two shorts at 2 * k.
inline constexpr const short* _qvg_pair_array[3] = {qvg_xy.data(), qvg_hv.data() + 1, qvg_hv.data()};
