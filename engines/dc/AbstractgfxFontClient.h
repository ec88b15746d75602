#pragma once
// A session's glyph cache: the glyph bitmaps the host renders and sends, by glyph id, and the
// composition of text images from them.

#include <memory>

#include "dc/DCTypes.h"

// A composed text image: one byte per pixel (1 where a glyph pixel is set), rows of width bytes,
// covering the area of the text rectangle that was asked for (image coordinates, 0, 0 at the
// rectangle's top-left).
struct DCTextImage {
    std::unique_ptr<unsigned char[]> pixels;
    DCRect area;
    long width = 0;
};

class AbstractgfxFontClient {
public:
    virtual ~AbstractgfxFontClient() = default;

    virtual bool init(unsigned int sessionId) = 0;
    // Makes a table of size empty entries when there is none yet; a later call changes nothing.
    virtual bool initializeGlyphCache(unsigned long size) = 0;
    // Stores count glyph records of the length bytes of data; a record that does not fit in the
    // data ends the walk, one whose id is outside the table is passed over.
    virtual bool setGlyphs(unsigned long count, const unsigned char* data, unsigned long length) = 0;
    // The bytes of the glyph bitmaps stored.
    virtual unsigned long long glyphBytes() const = 0;
    // A zeroed image of height x stride bytes; null when that many cannot be held.
    virtual std::unique_ptr<unsigned char[]> allocateTextImage(long width, long height, long stride) = 0;
    // One byte per pixel: the width.
    virtual long WidthBytes(long width, long bitsPerPixel) = 0;
    // Composes the glyphs at their positions into the area (image coordinates) of the text
    // rectangle's image; pixels outside the area are dropped. No image (pixels null) when the ids,
    // positions or rectangle are missing or the area is empty or too large.
    virtual DCTextImage displayText(unsigned long count, const unsigned int* ids, unsigned long xCount,
                                    const int* xs, unsigned long yCount, const int* ys, const DCRect* rect,
                                    const DCRect* area) = 0;
};
