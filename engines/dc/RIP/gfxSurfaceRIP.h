#pragma once
// The software surface: an image with its own 32-bit pixels (format 0x41424752, rows of
// 4 x width bytes, row 0 at the top), a window, or the screen; windows and the screen draw into
// the session's backing store. Images are created blank or decoded from the host's data.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "dc/AbstractgfxSurface.h"

class IRIPSession;

class gfxSurfaceRIP : public AbstractgfxSurface {
public:
    static constexpr unsigned int PixelFormat = 0x41424752;

    gfxSurfaceRIP() = default;
    gfxSurfaceRIP(const gfxSurfaceRIP&) = delete;
    gfxSurfaceRIP& operator=(const gfxSurfaceRIP&) = delete;

    bool init(unsigned int sessionId) override;
    bool createSurface(long width, long height, long depth) override;
    bool createDefinedSurface(long width, long height, unsigned long dataLength, long bitsPerPixel, int compression,
                              gfxColorMap* colorMap, const unsigned char* data) override;
    bool setColorMap(gfxColorMap* map) override;
    bool setWindow(AbstractWindow* window) override;
    bool setScreenBltState(bool allowed) override;
    bool isMono() const override { return m_mono; }
    bool allowDestFromScreen() const override { return m_screenCopyAllowed; }
    long getWidth() const override;
    long getHeight() const override;
    unsigned char* getBits(unsigned int* format, long* stride) override;
    bool releaseBits() override { return true; }
    bool addInvalidRect(long left, long top, long right, long bottom) override;
    bool IsWindow() const override { return m_window != nullptr && !m_screen; }
    bool IsScreen() const override { return m_screen; }
    void getOffset(long* x, long* y) const override;
    unsigned int getSessionId() const override { return m_sessionId; }
    AbstractWindow* getWindow() const override { return m_window; }

    void createTopLevelSurface() { m_screen = true; }
    bool IsImage() const { return m_image; }
    gfxColorMap* getColorMap() const override { return m_colorMap; }

    // ((width x bitsPerPixel + 31) / 8) rounded down to a multiple of 4.
    static long WidthBytes(long width, long bitsPerPixel);
    // A copy of at most 256 colours; empty above 256.
    static std::unique_ptr<unsigned int[]> BuildColorMap(unsigned long count, const unsigned int* colors);
    // Writes color | 0xFF000000 at (column, row) of a buffer of 32-bit pixels with rows of stride
    // bytes; the caller keeps the position inside the buffer.
    static void putPixel(uint32_t* buffer, long stride, long column, long row, uint32_t color);

private:
    // A row-major view of the pixels being decoded, and the palette of indexed data.
    struct Target {
        uint32_t* pixels;
        long width;
        long height;
    };
    // Every index of indexed data as an opaque pixel; indexes past the colours give opaque black.
    struct Palette {
        Palette(const unsigned int* colors, unsigned long count);
        uint32_t operator[](unsigned int index) const { return entries[index & 255]; }
        uint32_t entries[256];
    };

    // Fresh pixels for a width x |height| image, or false when that size cannot be held.
    bool allocatePixels(long width, long height, uint32_t fill);
    IRIPSession* session() const;

    // Decoders of uncompressed rows: a positive height stores the bottom row first. A row is
    // decoded when the data holds the bytes of its pixels.
    static void SetImageBits_1(long height, const unsigned char* data, size_t length, const Target& target,
                               const Palette& palette);
    static void SetImageBits_4(long height, const unsigned char* data, size_t length, const Target& target,
                               const Palette& palette);
    static void SetImageBits_8(long height, const unsigned char* data, size_t length, const Target& target,
                               const Palette& palette);
    static void SetImageBits_16(long height, const unsigned char* data, size_t length, const Target& target);
    static void SetImageBits_24(long height, const unsigned char* data, size_t length, const Target& target);
    static void SetImageBits_32(long height, const unsigned char* data, size_t length, const Target& target);
    // Run-length decoders (positive heights only). Runs, deltas and rows outside the picture are
    // cut off at its edges; the decoding stops at the end of the data.
    static void SetImageBits_RLE4(long height, const unsigned char* data, size_t length, const Target& target,
                                  const Palette& palette);
    static void SetImageBits_RLE8(long height, const unsigned char* data, size_t length, const Target& target,
                                  const Palette& palette);
    static void decodeRunLength(long height, const unsigned char* data, size_t length, const Target& target,
                                const Palette& palette, bool fourBit);

    AbstractWindow* m_window = nullptr;
    long m_width = 0;
    long m_height = 0;
    unsigned int m_sessionId = 0;
    gfxColorMap* m_colorMap = nullptr;
    bool m_mono = false;
    bool m_screenCopyAllowed = true;
    std::unique_ptr<uint32_t[]> m_pixels;
    bool m_image = false;
    bool m_screen = false;
};
