#pragma once
// One-pixel-wide lines drawn as filled slices.

class AbstractgfxGraphics;
class AbstractgfxSurface;

// Draws the line from (x1, y1) to (x2, y2), both ends included, with DCRIP_FillRectangles, one
// slice at a time: a line along an axis is one rectangle; otherwise each row (when the line is
// wider than high) or column gets one run, the n pixels of the longer axis spread over the j runs
// as evenly as they go, run i ending where the rounded share (i + 1) * n / j ends. Slices that
// cannot reach the surface's buffer are skipped. False when the surface or the context is
// missing; otherwise the last fill's result.
bool DCRIP_breakLineIntoRects(AbstractgfxSurface* surface, AbstractgfxGraphics* graphics, int x1, int y1, int x2,
                              int y2);
