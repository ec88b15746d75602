#pragma once
// The software graphics context: the drawing state the host sets for one of its drawing contexts
// and the surface it draws on, carried out through the raster core. Drawing on a window or the
// screen hides the session's carets meanwhile.

#include <vector>

#include "dc/AbstractDCObjectModel.h"
#include "dc/AbstractgfxGraphics.h"
#include "dc/DCTypes.h"

class IRIPSession;
struct DCLayeredScreenWindow;

class gfxGraphicsRIP : public AbstractgfxGraphics {
public:
    gfxGraphicsRIP() = default;
    // Destroys the layered screen window when there is one.
    ~gfxGraphicsRIP() override;
    gfxGraphicsRIP(const gfxGraphicsRIP&) = delete;
    gfxGraphicsRIP& operator=(const gfxGraphicsRIP&) = delete;

    bool init(unsigned int sessionId) override;
    // Binds the surface (not owned); null binds the session's screen surface.
    bool setSurface(AbstractgfxSurface* surface) override;
    bool checkSurface(AbstractgfxSurface* surface) override;
    bool releaseSurface() override { return true; }
    // Copies count rectangles (left, top, left + width, top + height as decoded); 0 removes them.
    bool makeClipRgn(unsigned int count, const DCRect* rects) override;

    bool setForegroundColor(unsigned int color) override;
    bool setBackgroundColor(unsigned int color) override;
    bool setBackgroundMode(DCBackgroundMode mode) override;
    bool setRasterMode(DCBinaryRasterMode mode) override;
    bool setLineStyle(long style) override;
    bool setDashOffset(int offset) override;
    // The list is valid when count is not 0 and every dash is non-zero.
    bool setDash(unsigned int count, const unsigned char* dashes) override;
    bool setPlaneMask(unsigned int mask) override;
    bool setDepth(int depth) override;
    bool setTernaryRasterMode(long code) override;
    bool setPattern(AbstractgfxSurface* pattern) override;
    bool setPatternOrg(int x, int y) override;

    // Fills and masked fills; false when no surface is bound (pushPixels also without a mask).
    bool fillRectangle(long left, long top, long right, long bottom) override;
    bool fillRectangles(unsigned long count, const DCRect* rects) override;
    bool pushPixels(AbstractgfxSurface* mask, const DCRect* rect) override;
    // DCRIP_DrawText with the carets hidden; false when no surface is bound.
    bool drawText(AbstractgfxFontClient* glyphs, unsigned long count, const unsigned int* ids, unsigned int clipCount,
                  const DCRect* clips, unsigned long xCount, const int* xs, unsigned long yCount, const int* ys,
                  const DCRect* rect) override;
    // DCRIP_DrawSurface with the carets hidden; false when no surface is bound.
    bool drawSurface(long sourceX, long sourceY, long sourceWidth, long sourceHeight, long destX, long destY,
                     long destWidth, long destHeight, AbstractgfxSurface* source, unsigned int clipCount,
                     const DCRect* clips, unsigned int color) override;
    // Outlines: each rectangle's four one-pixel edges, filled inside the rectangle (right and
    // bottom exclusive). In a loose-window session an invert-mode outline on the screen goes to the
    // layered screen window instead.
    bool drawRectangle(long left, long top, long right, long bottom) override;
    bool drawRectangles(unsigned long count, const DCRect* rects) override;
    // Not supported: says so on standard error.
    bool drawArcs(unsigned long count, const DCArc* arcs) override;
    // Lines between points 0 and 1, 2 and 3, ...; an unpaired last point is dropped.
    bool drawSegments(unsigned long count, const DCPoint* points) override;
    // A line from each point to the next; nothing for fewer than two points.
    bool drawPolyline(unsigned long count, const DCPoint* points) override;
    bool drawLine(DCPoint from, DCPoint to) override;

    DCBinaryRasterMode getRop2() const override { return m_rop2; }
    unsigned int getRop3() const override { return static_cast<unsigned int>(m_rop3); }
    unsigned int getForeColor() const override { return m_foreground; }
    unsigned int getBackColor() const override { return m_background; }
    AbstractgfxSurface* getPattern() const override { return m_pattern; }
    int getPatternX() const override { return m_patternX; }
    int getPatternY() const override { return m_patternY; }
    DCBackgroundMode getBackMode() const override { return m_backMode; }
    unsigned int getNumClipRects() const override { return static_cast<unsigned int>(m_clips.size()); }
    const DCRect* getClipRects() const override { return m_clips.empty() ? nullptr : m_clips.data(); }

    AbstractgfxSurface* getSurface() const { return m_surface; }
    unsigned int getPlaneMask() const { return m_planeMask; }
    bool isPlaneMaskRestricted() const { return m_planeMaskRestricts; }
    bool isDashValid() const { return m_dashValid; }

private:
    // Runs draw with the carets of the session hidden when the surface is a window or the screen
    // (after asking a window to verify that it is visible); false without a surface.
    template <typename Draw>
    bool withCaretsHidden(Draw draw);
    // Lines from point i to i + 1 for i = 0, step, 2 step, ... while both exist (the low 32 bits
    // of the coordinates); the last line's result, true when there is none.
    bool drawLines(unsigned long count, const DCPoint* points, unsigned long step);
    // True when the outline went to the layered screen window.
    bool drawScreenOutline(long left, long top, long right, long bottom);
    IRIPSession* session() const;

    AbstractgfxSurface* m_surface = nullptr;
    AbstractgfxSurface* m_pattern = nullptr;
    unsigned int m_sessionId = 0;
    int m_patternX = 0;
    int m_patternY = 0;
    unsigned int m_foreground = 0;
    unsigned int m_background = 0xFFFFFF;
    DCBackgroundMode m_backMode = 1;
    DCBinaryRasterMode m_rop2 = 2;
    long m_rop3 = 0xCC0020;
    long m_lineStyle = 0;
    int m_dashOffset = 0;
    bool m_dashValid = true;
    std::vector<unsigned char> m_dashes{4, 4};
    unsigned int m_planeMask = 0xFFFFFFFF;
    bool m_planeMaskRestricts = false;
    int m_depth = 1;
    std::vector<DCRect> m_clips;
    DCLayeredScreenWindow* m_layeredWindow = nullptr;
};

// Shows (visible) or hides every caret of the map under its lock; whether there was one.
bool setCaretVisibleHelper(DCCaretMap* carets, bool visible);
// Whether count dashes are all non-zero (and there is one).
bool checkDashes(unsigned int count, const unsigned char* dashes);
