#pragma once
// Small pieces for the raster core's tests: a graphics context of plain fields, an image surface
// that records what is reported drawn, and image surfaces filled from pixel lists.

#include <cstdint>
#include <vector>

#include "dc/AbstractgfxGraphics.h"
#include "dc/RIP/gfxSurfaceRIP.h"

struct FakeGraphics : AbstractgfxGraphics {
    DCBinaryRasterMode rop2 = 2;
    unsigned int rop3 = 0xCC0020;
    unsigned int fore = 0;
    unsigned int back = 0xFFFFFF;
    AbstractgfxSurface* pattern = nullptr;
    int patternX = 0;
    int patternY = 0;
    std::vector<DCRect> clips;

    DCBinaryRasterMode getRop2() const override { return rop2; }
    unsigned int getRop3() const override { return rop3; }
    unsigned int getForeColor() const override { return fore; }
    unsigned int getBackColor() const override { return back; }
    AbstractgfxSurface* getPattern() const override { return pattern; }
    int getPatternX() const override { return patternX; }
    int getPatternY() const override { return patternY; }
    DCBackgroundMode getBackMode() const override { return 1; }
    unsigned int getNumClipRects() const override { return static_cast<unsigned int>(clips.size()); }
    const DCRect* getClipRects() const override { return clips.empty() ? nullptr : clips.data(); }
};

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
