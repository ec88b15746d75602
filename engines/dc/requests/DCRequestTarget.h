/*
 * Declares an abstract set of display operations, so that the code issuing them needs no knowledge
 * of the class that carries them out. Every operation returns void, so a caller gets no result to
 * test. Objects are named by number, never by pointer. Arrays come as a const pointer with a
 * separate count, except the values of updateSystemMenu, whose length follows from the operation.
 * Since all operations are pure virtual, a new one must be defined in each concrete implementation
 * before that class can be instantiated.
 */
#pragma once
// What the display requests call on a session's object model. The object model WndGfxImpl
// answers through WndGfxTarget; the tests record the calls. Ids are the host's ids; the graphics
// context and surface of a drawing call are the session's current ones.

#include "dc/DCTypes.h"

// A forward declaration is enough because the structure is used only through a pointer; this keeps
// the Windows headers out of the files that include this one.
struct tagMENUITEMINFOW;

class DCRequestTarget {
public:
    // Virtual, so that deleting an implementation through a pointer to this interface runs its own
    // destructor.
    virtual ~DCRequestTarget() = default;

    virtual void activateWindow(unsigned long window) = 0;
    virtual void changeOwnership(unsigned long window, unsigned long owner) = 0;
    virtual void clipCursor(const DCRect* rect) = 0;
    // Six longs in a row, the rectangle's edges and then a position: the compiler accepts them in
    // any order, so check the order at each call.
    virtual void createCaret(unsigned long id, unsigned long window, long left, long top, long right, long bottom, long x, long y) = 0;
    virtual void createColormap(unsigned long id) = 0;
    // The hot spot is narrowed to 16 bits at the call: 40000 would arrive as -25536.
    virtual void createCursor(unsigned long id, unsigned long surface, unsigned long mask, short hotX, short hotY, int kind) = 0;
    virtual void createGraphics(unsigned long id) = 0;
    virtual void createSurface(unsigned long id, long width, long height, long depth) = 0;
    virtual void createWindow(unsigned long id, unsigned long owner, long style, long flags) = 0;
    virtual void destroyCaret(unsigned long id) = 0;
    // The spelling differs from createColormap and setColormap, and the drawing calls mix capital
    // and small initials. An override must match each name exactly; marking it override makes the
    // compiler check this.
    virtual void destroyColorMap(unsigned long id) = 0;
    virtual void destroyCursor(unsigned long id) = 0;
    virtual void destroyGraphics(unsigned long id) = 0;
    virtual void destroySurface(unsigned long id) = 0;
    virtual void destroyWindow(unsigned long id) = 0;
    virtual void messageBeep() = 0;
    virtual void setBackgroundMode(unsigned long gc, int mode) = 0;
    virtual void setCaretPosition(unsigned long id, long x, long y) = 0;
    virtual void setCaretVisible(unsigned long id, bool visible) = 0;
    virtual void setCapture(unsigned long window) = 0;
    virtual void setColormap(unsigned long surface, unsigned long colorMap) = 0;
    virtual void setColorMasks(unsigned long colorMap, unsigned long red, unsigned long green, unsigned long blue) = 0;
    virtual void setCursor(unsigned long id) = 0;
    virtual void setCursorPos(unsigned long id, long x, long y) = 0;
    virtual void setPattern(unsigned long gc, unsigned long surface) = 0;
    virtual void setPatternOrg(unsigned long gc, long x, long y) = 0;
    virtual void setRasterMode(unsigned long gc, int mode) = 0;
    virtual void setScreenBltState(unsigned long surface, bool allowed) = 0;
    virtual void setSurfaceId(unsigned long window, unsigned long surface) = 0;
    // Takes a width and height, not edges. DCFieldReader::windowBounds already leaves these in
    // right and bottom, so its fields are passed on without subtracting left and top.
    virtual void setWindowBounds(unsigned long window, long x, long y, long width, long height) = 0;
    virtual void setWindowLong(unsigned long window, int index, long value) = 0;
    virtual void placeWindow(unsigned long window, unsigned long after, short order, bool flag) = 0;
    // The two flags have the same type, as in showCursor, so swapping them compiles without a
    // warning.
    virtual void setWindowVisible(unsigned long window, bool visible, bool second) = 0;
    virtual void showCursor(bool show, bool absolute) = 0;
    virtual void PushPixels(unsigned long gc, unsigned long surface, int maskFlag, const DCRect* rect) = 0;
    // titleLength belongs to title and count to rects, with state between the two pairs.
    virtual void setDesktopAttributes(unsigned long window, unsigned short flags, unsigned long mask, unsigned long image, unsigned int titleLength, const wchar_t* title, int state, unsigned int count, const DCRect* rects) = 0;
    // values: the item and the flag; for the operations 7 and 8 also the unchecked and checked
    // bitmaps' surface ids, with the item's description.
    virtual void updateSystemMenu(unsigned long window, unsigned int operation, tagMENUITEMINFOW* item, const unsigned long* values) = 0;


    // Takes edges, unlike drawSurface and setWindowBounds, which take sizes. A rectangle from
    // DCFieldReader::rect already has this form.
    virtual void fillRectangle(unsigned long gc, unsigned long surface, long left, long top, long right,
                               long bottom) = 0;
    virtual void fillRectangles(unsigned long gc, unsigned long surface, unsigned long count, const DCRect* rects) = 0;
    virtual void DrawRectangle(unsigned long gc, unsigned long surface, DCRect rect) = 0;
    virtual void DrawRectangles(unsigned long gc, unsigned long surface, unsigned long count, const DCRect* rects) = 0;
    virtual void DrawPolyline(unsigned long gc, unsigned long surface, unsigned long count, const DCPoint* points) = 0;
    // Has the same parameter types as DrawPolyline, so calling one for the other is not caught by
    // the compiler.
    virtual void DrawSegments(unsigned long gc, unsigned long surface, unsigned long count, const DCPoint* points) = 0;
    virtual void DrawLine(unsigned long gc, unsigned long surface, DCPoint from, DCPoint to) = 0;
    virtual void setForegroundColor(unsigned long gc, unsigned int color) = 0;
    virtual void setBackgroundColor(unsigned long gc, unsigned int color) = 0;
    // The pointer and signed count have the form that ZManager::setStackOrder takes, which ignores
    // a null pointer and counts of zero or less.
    virtual void setWindowStackOrder(const unsigned long* ids, int count) = 0;
    virtual void setColors(unsigned long colorMap, unsigned long first, unsigned long count,
                           const unsigned int* colors) = 0;
    // One block of bytes holds the data for all the glyphs, so count alone cannot bound a walk
    // through it; byteCount has to.
    virtual void setFontGlyphs(unsigned long count, unsigned long byteCount, const unsigned char* data) = 0;
    virtual void DrawArcs(unsigned long gc, unsigned long surface, unsigned long count, const DCArc* arcs) = 0;
    virtual void SetClipRegion(unsigned long gc, unsigned int count, const DCRect* rects) = 0;
    // Glyph ids, x values and y values each carry their own count. An implementation must bound
    // each array by its own count and not index xs or ys by glyphCount.
    virtual void drawText(unsigned long gc, unsigned long surface, unsigned long glyphCount,
                          const unsigned int* glyphIds, unsigned long xCount, const int* xs, unsigned long yCount,
                          const int* ys, const DCRect* rect, unsigned int clipCount, const DCRect* clips) = 0;
    // Source and destination each have their own width and height, so the two sizes can differ.
    // sourceId names the surface read from, and surface the one drawn on.
    virtual void drawSurface(unsigned long gc, unsigned long surface, long sourceX, long sourceY, long sourceWidth,
                             long sourceHeight, long destX, long destY, long destWidth, long destHeight,
                             unsigned long sourceId, unsigned int clipCount, const DCRect* clips, unsigned int color,
                             unsigned int ternaryCode) = 0;
    // byteCount is the length of data, though four other parameters stand between them;
    // evictionCount goes with evictionKeys.
    virtual void createDefinedSurface(unsigned long id, long width, long height, unsigned long byteCount,
                                      long bitsPerPixel, int compression, unsigned long colorMapId,
                                      const unsigned char* data, unsigned long cacheKey, unsigned long evictionCount,
                                      const unsigned long* evictionKeys) = 0;
    // Carries in one call settings that also have setters of their own above: both colours,
    // background mode, pattern and its origin, and raster mode. An implementation should keep one
    // state per graphics context for both routes, so that a later single setter changes what this
    // call stored. dashCount bounds dashes.
    virtual void ChangeGraphics(unsigned long gc, unsigned long flags, unsigned int foreground,
                                unsigned int background, int backgroundMode, unsigned long patternId,
                                DCPoint patternOrigin, int rasterMode, unsigned char unused, long lineStyle,
                                int dashOffset, unsigned int dashCount, const unsigned char* dashes,
                                unsigned int planeMask) = 0;
};
