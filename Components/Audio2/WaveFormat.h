#pragma once
// The playback format record the host opens a stream with, as Windows lays it out: 18 bytes,
// little-endian.

#include <cstdint>

struct WAVEFORMATEX {
    static constexpr int WireSize = 18;

    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;

    static WAVEFORMATEX decode(unsigned char const (&bytes)[WireSize]);
};
