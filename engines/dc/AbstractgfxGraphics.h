#pragma once
// A graphics context: the drawing state the host sets for one of its drawing contexts. The
// rasteriser reads it through these getters.

#include "dc/DCTypes.h"

class AbstractgfxSurface;

class AbstractgfxGraphics {
public:
    virtual ~AbstractgfxGraphics() = default;

    virtual DCBinaryRasterMode getRop2() const = 0;
    // The ternary raster code (the operation index in bits 16-23).
    virtual unsigned int getRop3() const = 0;
    // Colours with the first component in bits 0-7, the second in 8-15, the third in 16-23.
    virtual unsigned int getForeColor() const = 0;
    virtual unsigned int getBackColor() const = 0;
    // The brush pattern, not owned; null for none.
    virtual AbstractgfxSurface* getPattern() const = 0;
    virtual int getPatternX() const = 0;
    virtual int getPatternY() const = 0;
    virtual DCBackgroundMode getBackMode() const = 0;
    // The clip rectangles (left, top, right, bottom as the host gave them); none when the count is 0.
    virtual unsigned int getNumClipRects() const = 0;
    virtual const DCRect* getClipRects() const = 0;
};
