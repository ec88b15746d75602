#pragma once
// An image surface for the raster core's tests that records what is reported drawn and is read
// and written pixel by pixel.

#include <cstdint>
#include <vector>

#include "dc/RIP/gfxSurfaceRIP.h"

// An image whose reported drawn areas (exclusive right and bottom) are kept in order.
class RecordingImage : public gfxSurfaceRIP {
public:
    RecordingImage(long width, long height, uint32_t fill = 0xFF000000);

    bool addInvalidRect(long left, long top, long right, long bottom) override;
    uint32_t& at(long x, long y);
    std::vector<uint32_t> pixels();
    // Pixels given row by row; the list must hold width x height of them.
    void set(const std::vector<uint32_t>& pixels);

    std::vector<DCRect> invalidated;
};
