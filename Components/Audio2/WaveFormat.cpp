/*
 * Builds the format record from its 18 wire bytes field by field, so neither the machine's byte
 * order nor struct padding matters; u32 joins two u16 halves, low half first.
 */
#include "Components/Audio2/WaveFormat.h"

namespace {

uint16_t u16(unsigned char const* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t u32(unsigned char const* p)
{
    return static_cast<uint32_t>(u16(p)) | static_cast<uint32_t>(u16(p + 2)) << 16;
}

}  // namespace

WAVEFORMATEX WAVEFORMATEX::decode(unsigned char const (&bytes)[WireSize])
{
    WAVEFORMATEX format;
    format.wFormatTag = u16(bytes);
    format.nChannels = u16(bytes + 2);
    format.nSamplesPerSec = u32(bytes + 4);
    format.nAvgBytesPerSec = u32(bytes + 8);
    format.nBlockAlign = u16(bytes + 12);
    format.wBitsPerSample = u16(bytes + 14);
    format.cbSize = u16(bytes + 16);
    return format;
}
