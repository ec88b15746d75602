#pragma once
// A surface definition as the host sent it (still encoded), kept under a cache key so that the
// host can have a surface defined again without sending the image.

#include <memory>
#include <vector>

class AbstractgfxSurface;
class gfxColorMap;

class gfxSurfaceCache {
public:
    // Copies length bytes of data.
    gfxSurfaceCache(long width, long height, unsigned long length, long bitsPerPixel, int compression,
                    const unsigned char* data, bool used);

    // Defines the surface from the stored image with the given colour map; the surface's result.
    bool createSurface(AbstractgfxSurface* surface, gfxColorMap* colorMap) const;

    bool isUsed() const { return m_used; }
    void setUsed(bool used) { m_used = used; }
    long getWidth() const { return m_width; }
    long getHeight() const { return m_height; }
    unsigned long getDataLength() const { return m_data.size(); }
    long getBitsPerPixel() const { return m_bitsPerPixel; }
    int getCompression() const { return m_compression; }
    const unsigned char* getDigest() const { return m_digest; }

private:
    long m_width;
    long m_height;
    long m_bitsPerPixel;
    int m_compression;
    std::vector<unsigned char> m_data;
    unsigned char m_digest[16] = {};
    bool m_used;
};
