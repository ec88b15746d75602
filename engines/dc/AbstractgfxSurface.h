#pragma once
// Something the host draws on or from: an off-screen image, a window or the screen. The
// rasteriser reaches every surface through this interface.

#include "dc/DCTypes.h"

class AbstractWindow;
class gfxColorMap;

class AbstractgfxSurface {
public:
    virtual ~AbstractgfxSurface() = default;

    virtual bool init(unsigned int sessionId) = 0;

    // A blank image of width x |height| opaque black pixels (monochrome when depth is 1). A width
    // or height of 0 makes nothing and succeeds; sizes the surface cannot hold fail.
    virtual bool createSurface(long width, long height, long depth) = 0;
    // An image decoded from the host's data (dataLength bytes); false when the data cannot be
    // decoded or the size cannot be held (the surface then keeps zeroed pixels or none).
    virtual bool createDefinedSurface(long width, long height, unsigned long dataLength, long bitsPerPixel,
                                      int compression, gfxColorMap* colorMap, const unsigned char* data) = 0;

    virtual bool setColorMap(gfxColorMap* map) = 0;
    // The colour map last given (not owned), or null.
    virtual gfxColorMap* getColorMap() const = 0;
    // Binds the surface to a window, both ways; null unbinds.
    virtual bool setWindow(AbstractWindow* window) = 0;
    virtual bool setScreenBltState(bool allowed) = 0;
    virtual bool isMono() const = 0;
    virtual bool allowDestFromScreen() const = 0;

    virtual long getWidth() const = 0;
    virtual long getHeight() const = 0;
    // The pixel buffer that drawing on this surface writes (the session's backing store for
    // windows and the screen), with its format code and row stride in bytes; null when there is
    // none, leaving the outputs alone.
    virtual unsigned char* getBits(unsigned int* format, long* stride) = 0;
    virtual bool releaseBits() = 0;
    // Reports a drawn area in surface coordinates, right and bottom exclusive.
    virtual bool addInvalidRect(long left, long top, long right, long bottom) = 0;

    virtual bool IsWindow() const = 0;
    virtual bool IsScreen() const = 0;
    // Where surface coordinates land in the pixel buffer that getBits returns.
    virtual void getOffset(long* x, long* y) const = 0;
    virtual unsigned int getSessionId() const = 0;
    virtual AbstractWindow* getWindow() const = 0;
};
