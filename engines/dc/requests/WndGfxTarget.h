/*
 * Connects the abstract DCRequestTarget, which request handlers call, to the WndGfxImpl of a
 * session. The class holds one reference and no other state, so the calls may come in whatever
 * order the model itself accepts. Each override ends in one call on that model, and the few that
 * change the form of their arguments do so in the source file. A new display call needs a matching
 * virtual in the base class, an override here and a forwarding body.
 */
#pragma once
// The display requests' calls passed to the session's object model.

#include "dc/requests/DCRequestTarget.h"

// A forward declaration is enough because this header just stores a reference. Users of the
// adapter therefore do not pull in the model's header; the source file, which calls the model, has
// to include it.
class WndGfxImpl;

// Marking the methods override makes the compiler reject one whose name or parameters drift from
// the base class, instead of silently adding a new function that handlers would not reach.
class WndGfxTarget : public DCRequestTarget {
public:
    // Keeps a reference and takes no ownership, so the model must outlive this object. explicit
    // stops a model from being turned into a target by accident.
    explicit WndGfxTarget(WndGfxImpl& model) : m_model(model) {}

    void activateWindow(unsigned long window) override;
    void changeOwnership(unsigned long window, unsigned long owner) override;
    // The pointer form lets a caller pass null, which is handed on as null.
    void clipCursor(const DCRect* rect) override;
    void createCaret(unsigned long id, unsigned long window, long left, long top, long right, long bottom, long x, long y) override;
    void createColormap(unsigned long id) override;
    void createCursor(unsigned long id, unsigned long surface, unsigned long mask, short hotX, short hotY, int kind) override;
    void createGraphics(unsigned long id) override;
    void createSurface(unsigned long id, long width, long height, long depth) override;
    void createWindow(unsigned long id, unsigned long owner, long style, long flags) override;
    void destroyCaret(unsigned long id) override;
    void destroyColorMap(unsigned long id) override;
    void destroyCursor(unsigned long id) override;
    void destroyGraphics(unsigned long id) override;
    void destroySurface(unsigned long id) override;
    void destroyWindow(unsigned long id) override;
    void messageBeep() override;
    void setBackgroundMode(unsigned long gc, int mode) override;
    void setCaretPosition(unsigned long id, long x, long y) override;
    void setCaretVisible(unsigned long id, bool visible) override;
    void setCapture(unsigned long window) override;
    void setColormap(unsigned long surface, unsigned long colorMap) override;
    void setColorMasks(unsigned long colorMap, unsigned long red, unsigned long green, unsigned long blue) override;
    void setCursor(unsigned long id) override;
    void setCursorPos(unsigned long id, long x, long y) override;
    void setPattern(unsigned long gc, unsigned long surface) override;
    void setPatternOrg(unsigned long gc, long x, long y) override;
    void setRasterMode(unsigned long gc, int mode) override;
    void setScreenBltState(unsigned long surface, bool allowed) override;
    void setSurfaceId(unsigned long window, unsigned long surface) override;
    // The one call here whose argument points to data the model may modify.
    void updateSystemMenu(unsigned long window, unsigned int operation, tagMENUITEMINFOW* item, const unsigned long* values) override;
    void setWindowBounds(unsigned long window, long x, long y, long width, long height) override;
    void setWindowLong(unsigned long window, int index, long value) override;
    // Reaches the model's setWindowStackOrder for a single window. The separate name keeps it
    // apart from the id-list call of that name below.
    void placeWindow(unsigned long window, unsigned long after, short order, bool flag) override;
    void setWindowVisible(unsigned long window, bool visible, bool second) override;
    void showCursor(bool show, bool absolute) override;
    void PushPixels(unsigned long gc, unsigned long surface, int maskFlag, const DCRect* rect) override;
    void setDesktopAttributes(unsigned long window, unsigned short flags, unsigned long mask, unsigned long image, unsigned int titleLength, const wchar_t* title, int state, unsigned int count, const DCRect* rects) override;

    void fillRectangle(unsigned long gc, unsigned long surface, long left, long top, long right,
                       long bottom) override;
    void fillRectangles(unsigned long gc, unsigned long surface, unsigned long count, const DCRect* rects) override;
    // Takes its rectangle by value, while the list form below takes a pointer with a count.
    void DrawRectangle(unsigned long gc, unsigned long surface, DCRect rect) override;
    void DrawRectangles(unsigned long gc, unsigned long surface, unsigned long count, const DCRect* rects) override;
    void DrawPolyline(unsigned long gc, unsigned long surface, unsigned long count, const DCPoint* points) override;
    void DrawSegments(unsigned long gc, unsigned long surface, unsigned long count, const DCPoint* points) override;
    void DrawLine(unsigned long gc, unsigned long surface, DCPoint from, DCPoint to) override;
    void setForegroundColor(unsigned long gc, unsigned int color) override;
    void setBackgroundColor(unsigned long gc, unsigned int color) override;
    // The count is a signed int here, whereas the other list calls use unsigned counts.
    void setWindowStackOrder(const unsigned long* ids, int count) override;
    void setColors(unsigned long colorMap, unsigned long first, unsigned long count,
                   const unsigned int* colors) override;
    void setFontGlyphs(unsigned long count, unsigned long byteCount, const unsigned char* data) override;
    void DrawArcs(unsigned long gc, unsigned long surface, unsigned long count, const DCArc* arcs) override;
    // Takes a plain count and pointer, so callers do not need to know the model's region type,
    // which is built in the source file.
    void SetClipRegion(unsigned long gc, unsigned int count, const DCRect* rects) override;
    // The pointers are borrowed for the call: the adapter neither copies nor frees the arrays,
    // here or in the other list calls.
    void drawText(unsigned long gc, unsigned long surface, unsigned long glyphCount,
                          const unsigned int* glyphIds, unsigned long xCount, const int* xs, unsigned long yCount,
                          const int* ys, const DCRect* rect, unsigned int clipCount, const DCRect* clips) override;
    void drawSurface(unsigned long gc, unsigned long surface, long sourceX, long sourceY, long sourceWidth,
                             long sourceHeight, long destX, long destY, long destWidth, long destHeight,
                             unsigned long sourceId, unsigned int clipCount, const DCRect* clips, unsigned int color,
                             unsigned int ternaryCode) override;
    // Passes pixel data, a cache key and the list of eviction keys in one call, so the adapter has
    // no order of separate calls to keep.
    void createDefinedSurface(unsigned long id, long width, long height, unsigned long byteCount,
                                      long bitsPerPixel, int compression, unsigned long colorMapId,
                                      const unsigned char* data, unsigned long cacheKey, unsigned long evictionCount,
                                      const unsigned long* evictionKeys) override;
    // Carries many graphics settings in one call, next to the single setters such as
    // setForegroundColor and setRasterMode. It is not split into those setters but goes to the
    // model whole.
    void ChangeGraphics(unsigned long gc, unsigned long flags, unsigned int foreground,
                                unsigned int background, int backgroundMode, unsigned long patternId,
                                DCPoint patternOrigin, int rasterMode, unsigned char unused, long lineStyle,
                                int dashOffset, unsigned int dashCount, const unsigned char* dashes,
                                unsigned int planeMask) override;

private:
    // Not owned. A reference cannot be pointed at another model later, so one adapter serves one
    // model for its whole life. It also means the class has no copy assignment, and a
    // copy-constructed adapter shares the same model.
    WndGfxImpl& m_model;
};
