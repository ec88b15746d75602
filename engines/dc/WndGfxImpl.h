#pragma once
// The object model of one display session: the host's windows, carets, surfaces, graphics
// contexts, colour maps and cached surface definitions under the host's ids, owned here, and the
// operations the display requests call on them. An operation that names an id which is not in
// its map does nothing. A create over an id in use destroys the old object first, and destroying
// an object clears every reference other objects hold to it. The pixels that surfaces, cached
// definitions, cursors and glyphs take count against the session's pixel budget: an operation
// past it throws std::length_error and makes nothing. Main thread only; each map has its own
// lock.

#include <memory>

#include "dc/AbstractDCCaret.h"
#include "dc/AbstractDCObjectModel.h"
#include "dc/AbstractWindow.h"
#include "dc/AbstractgfxFontClient.h"
#include "dc/AbstractgfxGraphics.h"
#include "dc/AbstractgfxSurface.h"
#include "dc/DCBeeper.h"
#include "dc/DCCursor.h"
#include "dc/DCCurObjectRecord.h"
#include "dc/DCModelTypes.h"
#include "dc/DCOwnedMap.h"
#include "dc/DCPixelBudget.h"
#include "dc/RIP/gfxColorMap.h"
#include "dc/RIP/gfxSurfaceCache.h"

class DCCursorManager;
struct tagMENUITEMINFOW;
class SessionData;
class ZManager;

class WndGfxImpl : public AbstractDCObjectModel {
public:
    explicit WndGfxImpl(unsigned int sessionId);
    ~WndGfxImpl() override;
    WndGfxImpl(const WndGfxImpl&) = delete;
    WndGfxImpl& operator=(const WndGfxImpl&) = delete;

    // The display component that owns the model, as a number; windows are made only while it is
    // not 0.
    void setApplicationId(long id) { m_applicationId = id; }
    long getApplicationId() const { return m_applicationId; }
    bool initializeGlyphCache(unsigned long size);
    // Forgets every host object, as after a reconnection: a new stacking order, the cursors, then
    // carets, graphics contexts, surfaces, windows, cached definitions and colour maps, and the
    // glyphs (a new font client).
    void ClearClientMaps();

    DCCaretMap* getCaretMap() override { return m_carets.map(); }
    void repaintDesktop() override {}

    // Windows. createWindow: an owner id of 0, or one not in the map, gives no owner; with the
    // application id 0 no window is kept.
    bool createWindow(unsigned long id, unsigned long ownerId, long style, long flags);
    bool destroyWindow(unsigned long id);
    bool setWindowBounds(unsigned long id, long a, long b, long c, long d);
    bool setWindowVisible(unsigned long id, bool visible, bool second);
    bool activateWindow(unsigned long id);
    bool changeOwnership(unsigned long id, unsigned long ownerId);
    bool setWindowLong(unsigned long id, int index, long value);
    // A non-zero after id places the window after it, else the window is raised; then the
    // stacking order is synchronised.
    bool setWindowStackOrder(unsigned long id, unsigned long afterId, short order, bool flag, bool internal);
    bool setWindowStackOrder(const unsigned long* ids, int count);
    bool setCapture(unsigned long id);
    // Makes the surface the window's drawing surface.
    bool setSurfaceId(unsigned long windowId, unsigned long surfaceId);
    // Flags: 0x4 title, 0x1 icon (both surfaces must exist when both ids are given; otherwise
    // nothing further is applied; an id of 0 removes the icon), 0x2 state, 0x8 region.
    bool setDesktopAttributes(unsigned long windowId, unsigned short flags, unsigned long maskId,
                              unsigned long imageId, unsigned int titleLength, wchar_t* title, DCWindowState state,
                              unsigned int rectCount, DCRect* rects);
    // An operation of the host on the window's system menu (3 default item, 4 enable, 5 remove,
    // 7 insert, 8 change, 9 delete, 11 check; others nothing), through the window's menu
    // operations. values holds the item and the flag, and for 7 and 8 the surface ids of the
    // item's unchecked and checked bitmaps, which replace the item's when both exist; the item's
    // command id, and the item of 5 and 9, are translated. False when nothing was done.
    bool updateSystemMenu(unsigned long windowId, unsigned int operation, tagMENUITEMINFOW* item,
                          const unsigned long* values);
    // The host's system-command ids as the client's menu command ids; others unchanged.
    static unsigned int translateMenuId(unsigned int id);

    // Carets: a window id of 0 gives none, another must name a window. A caret whose setVisible
    // fails is deleted.
    bool createCaret(unsigned long id, unsigned long windowId, long left, long top, long right, long bottom, long x,
                     long y);
    bool destroyCaret(unsigned long id);
    bool setCaretPosition(unsigned long id, long x, long y);
    bool setCaretVisible(unsigned long id, bool visible);

    // Cursors, through the session's cursor manager. Kind 14 (drawn by the host) needs its surface
    // and a non-zero mask id that exists; other kinds take no surfaces.
    bool createCursor(unsigned long id, unsigned long surfaceId, unsigned long maskId, short hotX, short hotY,
                      DCStandardCursorId kind);
    bool destroyCursor(unsigned long id);
    bool setCursor(unsigned long id);
    bool setCursorPos(unsigned long id, long x, long y);
    bool showCursor(bool show, bool absolute);
    bool clipCursor(DCRect* rect);
    bool getClipCursor(DCRect* rect);
    // The user's alert sound; false without a sound device, which the session tries to open
    // only until it finds none.
    bool messageBeep();

    // Colour maps.
    bool createColormap(unsigned long id);
    bool setColors(unsigned long id, unsigned long first, unsigned long count, const unsigned int* colors);
    bool setColorMasks(unsigned long id, unsigned long red, unsigned long green, unsigned long blue);
    bool destroyColorMap(unsigned long id);
    bool setColormap(unsigned long surfaceId, unsigned long colorMapId);

    // Graphics contexts. createGraphics does nothing for an id in use.
    bool createGraphics(unsigned long id);
    bool destroyGraphics(unsigned long id);
    bool setForegroundColor(unsigned long id, unsigned int color);
    bool setBackgroundColor(unsigned long id, unsigned int color);
    bool setBackgroundMode(unsigned long id, DCBackgroundMode mode);
    bool setRasterMode(unsigned long id, DCBinaryRasterMode mode);
    bool setPatternOrg(unsigned long id, long x, long y);
    // Surface id 0 removes the pattern; another must name a surface.
    bool setPattern(unsigned long id, unsigned long surfaceId);
    bool SetClipRegion(unsigned long id, DCClipRegion region);
    // Several attributes at once, selected by the flags: 0x40 a new context under the id, 0x1
    // foreground, 0x2 background, 0x4 background mode, 0x8 pattern (an absent surface ends the
    // change), 0x10 pattern origin, 0x20 raster mode, 0x80 line style, 0x100 dash offset, 0x200
    // dashes, 0x400 plane mask.
    bool ChangeGraphics(unsigned long id, unsigned long flags, unsigned int foreground, unsigned int background,
                        DCBackgroundMode backgroundMode, unsigned long patternId, DCPoint patternOrigin,
                        DCBinaryRasterMode rasterMode, unsigned char unused, long lineStyle, int dashOffset,
                        unsigned int dashCount, const unsigned char* dashes, unsigned int planeMask);
    static bool attachSurfaceToGraphics(AbstractgfxGraphics* graphics, AbstractgfxSurface* surface);
    static bool detachSurfaceFromGraphics(AbstractgfxGraphics* graphics);

    // Drawing: the graphics context and surface (0: the screen) are bound through the calling
    // thread's record, then the context draws. An id not in its map drops the request.
    bool fillRectangle(unsigned long graphicsId, unsigned long surfaceId, long left, long top, long right,
                       long bottom);
    bool fillRectangles(unsigned long graphicsId, unsigned long surfaceId, unsigned long count, const DCRect* rects);
    bool DrawRectangle(unsigned long graphicsId, unsigned long surfaceId, DCRect rect);
    bool DrawRectangles(unsigned long graphicsId, unsigned long surfaceId, unsigned long count, const DCRect* rects);
    bool DrawArcs(unsigned long graphicsId, unsigned long surfaceId, unsigned long count, const DCArc* arcs);
    bool DrawSegments(unsigned long graphicsId, unsigned long surfaceId, unsigned long count, const DCPoint* points);
    bool DrawPolyline(unsigned long graphicsId, unsigned long surfaceId, unsigned long count, const DCPoint* points);
    bool DrawLine(unsigned long graphicsId, unsigned long surfaceId, DCPoint from, DCPoint to);
    // A non-zero mask flag makes the surface of the surface id the mask too (absent: dropped);
    // flag 0 gives no mask, and the context then draws nothing.
    bool PushPixels(unsigned long graphicsId, unsigned long surfaceId, int maskFlag, const DCRect* rect);
    // The glyphs in the text rectangle at their positions, clipped to the rectangles given.
    bool drawText(unsigned long graphicsId, unsigned long surfaceId, unsigned long glyphCount,
                  const unsigned int* glyphIds, unsigned long xCount, const int* xs, unsigned long yCount,
                  const int* ys, const DCRect* rect, unsigned int clipCount, const DCRect* clips);
    // Stores count glyph records of the byteCount bytes of data in the font client.
    bool setFontGlyphs(unsigned long count, unsigned long byteCount, const unsigned char* data);
    // Sets the ternary raster code, then draws the source surface (id 0: the screen); an absent
    // source draws nothing (the code stays set).
    bool drawSurface(unsigned long graphicsId, unsigned long surfaceId, long sourceX, long sourceY, long sourceWidth,
                     long sourceHeight, long destX, long destY, long destWidth, long destHeight,
                     unsigned long sourceId, unsigned int clipCount, const DCRect* clips, unsigned int color,
                     unsigned int ternaryCode);
    bool setScreenBltState(unsigned long surfaceId, bool allowed);

    // Surfaces.
    bool createSurface(unsigned long id, long width, long height, long depth);
    // From the host's data, or with no data and a cache key, from the stored definition. With data
    // and a cache key the definition is stored under the key after the eviction keys' entries go.
    bool createDefinedSurface(unsigned long id, long width, long height, unsigned long byteCount, long bitsPerPixel,
                              DCBitmapCompressionMode compression, unsigned long colorMapId,
                              const unsigned char* data, unsigned long cacheKey, unsigned long evictionCount,
                              const unsigned long* evictionKeys);
    bool destroySurface(unsigned long id);
    // Reports no cached surfaces (count and list stay as given) and notes that the host asked.
    bool retrieveSurfaceCache(const wchar_t* name, unsigned long cacheId, int* count, DCSurfaceCache** list);
    bool storeSurfaceCache();
    bool isCacheRetrieved() const { return m_cacheRetrieved; }

    // The objects under their ids, or null (for the display component and tests).
    AbstractWindow* findWindow(unsigned long id) { return m_windows.find(id); }
    AbstractgfxSurface* findSurface(unsigned long id) { return m_surfaces.find(id); }
    AbstractgfxGraphics* findGraphics(unsigned long id) { return m_graphics.find(id); }
    gfxColorMap* findColorMap(unsigned long id) { return m_colorMaps.find(id); }
    AbstractDCCaret* findCaret(unsigned long id) { return m_carets.find(id); }
    gfxSurfaceCache* findCachedSurface(unsigned long key) { return m_surfaceCache.find(key); }
    ZManager* getZManager() const { return m_zManager.get(); }
    AbstractgfxFontClient* getFontClient() const { return m_fontClient.get(); }

private:
    SessionData* session() const;
    DCCursorManager* cursors() const;
    // The session's pixel budget (null without a session state); admitPixels throws
    // std::length_error where the share may not grow to bytes.
    DCPixelBudget* pixelBudget() const;
    void admitPixels(DCPixelBudget::Kind kind, unsigned long id, unsigned long long bytes) const;
    void holdPixels(DCPixelBudget::Kind kind, unsigned long id, unsigned long long bytes);
    // A fresh stacking-order manager on the windows map; a fresh font client with 1024 glyphs.
    void makeZManager();
    void makeFontClient();
    // The calling thread's record, made when there is none; null when it cannot be stored.
    DCCurObjectRecord* currentRecord();
    // Binds the ids through the calling thread's record; the context to draw with, or null when
    // the request is dropped.
    AbstractgfxGraphics* bind(unsigned long graphicsId, unsigned long surfaceId);

    // The pixel bytes of a surface of that size (0 for one that no surface can have).
    static unsigned long long surfaceBytes(long width, long height);
    // Puts the surface under the id in place of the one there, holding its pixels' bytes.
    bool addSurface(unsigned long id, std::unique_ptr<AbstractgfxSurface> surface);
    void dropCachedSurface(unsigned long key);
    // Delete an object after clearing every reference that records, contexts, surfaces and
    // windows hold to it.
    void discardWindow(std::unique_ptr<AbstractWindow> window);
    void discardSurface(std::unique_ptr<AbstractgfxSurface> surface);
    void discardGraphics(std::unique_ptr<AbstractgfxGraphics> graphics);
    void discardColorMap(std::unique_ptr<gfxColorMap> map);
    // Every object of the session's maps, in teardown order.
    void deleteAllObjects();

    long m_applicationId = 0;
    unsigned int m_sessionId;
    DCOwnedMap<AbstractWindow> m_windows;
    DCOwnedMap<AbstractDCCaret> m_carets;
    DCOwnedMap<AbstractgfxSurface> m_surfaces;
    DCOwnedMap<AbstractgfxGraphics> m_graphics;
    DCOwnedMap<gfxColorMap> m_colorMaps;
    DCOwnedMap<gfxSurfaceCache> m_surfaceCache;
    bool m_cacheRetrieved = false;
    std::unique_ptr<ZManager> m_zManager;
    std::unique_ptr<AbstractgfxFontClient> m_fontClient;
    DCBeeper m_beeper;
};
