#pragma once
// The software backing store: the session's desktop image, white until drawn. The SDL backing
// store derives from it and shows it.

#include <cstdint>
#include <memory>

#include "dc/AbstractgfxBackingStore.h"
#include "dc/RIP/DCLimits.h"

class gfxBackingStoreRIP : public AbstractgfxBackingStore {
public:
    // Every side of a backing store lies in 1..MaxSide, and a store holds at most the pixels of
    // one block (DCLimits.h).
    static constexpr unsigned long MaxSide = 16384;
    static bool SizeFits(unsigned long width, unsigned long height)
    {
        return width >= 1 && width <= MaxSide && height >= 1 && height <= MaxSide &&
               width * height <= static_cast<unsigned long>(DCMaxPixelCount);
    }

    gfxBackingStoreRIP() = default;
    gfxBackingStoreRIP(const gfxBackingStoreRIP&) = delete;
    gfxBackingStoreRIP& operator=(const gfxBackingStoreRIP&) = delete;

    // False, with size, session and pixels as they were, for a size outside SizeFits or pixels
    // that cannot be had. Otherwise records size and session; with allocate the pixels become
    // width x height white ones, without it pixels of another size are dropped (the buffer always
    // holds the recorded size). Then the whole new area is reported to the session as drawn.
    bool createBackingStore(unsigned long width, unsigned long height, unsigned int sessionId,
                            bool allocate) override;
    bool hasBuffer() const override { return m_pixels != nullptr; }
    unsigned int getWidth() const override { return m_width; }
    unsigned int getHeight() const override { return m_height; }
    uint32_t* getBits() override { return m_pixels.get(); }
    int refresh() override { return 0; }

    unsigned int getSessionId() const { return m_sessionId; }

protected:
    unsigned int m_width = 0;
    unsigned int m_height = 0;
    unsigned int m_sessionId = 0;
    std::unique_ptr<uint32_t[]> m_pixels;
};
