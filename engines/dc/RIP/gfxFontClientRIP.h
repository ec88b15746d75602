#pragma once
// The software glyph cache: glyphs kept in their one-bit form by id, composed into one-byte-per-
// pixel text images.

#include <memory>
#include <vector>

#include "dc/AbstractgfxFontClient.h"

class gfxFontClientRIP : public AbstractgfxFontClient {
public:
    // Bytes of a glyph record's header: id, width, height, ascent, left offset, advance.
    static constexpr unsigned long RecordHeader = 24;

    bool init(unsigned int sessionId) override;
    bool initializeGlyphCache(unsigned long size) override;
    bool setGlyphs(unsigned long count, const unsigned char* data, unsigned long length) override;
    unsigned long long glyphBytes() const override { return m_glyphBytes; }
    std::unique_ptr<unsigned char[]> allocateTextImage(long width, long height, long stride) override;
    long WidthBytes(long width, long bitsPerPixel) override;
    DCTextImage displayText(unsigned long count, const unsigned int* ids, unsigned long xCount, const int* xs,
                            unsigned long yCount, const int* ys, const DCRect* rect, const DCRect* area) override;

    struct Glyph {
        unsigned int width = 0;
        int height = 0;
        unsigned int ascent = 0;
        unsigned int leftOffset = 0;
        unsigned int advance = 0;
        std::vector<unsigned char> bitmap;  // height rows (none for 0 or less) of (width + 31) / 32 * 4 bytes, top first
    };
    // The glyph of an id, or null.
    const Glyph* glyph(unsigned int id) const;

private:
    unsigned int m_sessionId = 0;
    std::vector<std::unique_ptr<Glyph>> m_glyphs;
    unsigned long long m_glyphBytes = 0;  // of every glyph's bitmap
    bool m_initialized = false;
};
