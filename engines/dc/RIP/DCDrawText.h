#pragma once
// Text on surfaces: the text rectangle filled with the background colour when the background is
// opaque, then the glyph pixels of the composed text image painted in the foreground colour.

#include "dc/DCTypes.h"

class AbstractgfxFontClient;
class AbstractgfxSurface;
class AbstractgfxGraphics;
struct DCSurfaceTarget;

// Draws the glyphs of ids at the positions (image coordinates of the text rectangle) in the text
// rectangle (inclusive). The context's clip rectangles replace the request's; clip rectangles are
// inclusive here. Only the parts on the surface's buffer are composed and painted; the rectangle is
// reported drawn. False only without a surface or context.
bool DCRIP_DrawText(AbstractgfxSurface* surface, AbstractgfxGraphics* graphics, AbstractgfxFontClient* glyphs,
                    unsigned long count, const unsigned int* ids, unsigned int clipCount, const DCRect* clips,
                    unsigned long xCount, const int* xs, unsigned long yCount, const int* ys, const DCRect* rect);

// Paints the pixels of the part (buffer coordinates, inside the buffer) whose text image byte at
// (imageX + column, imageY + row) is 1, in the colour; rows of the image are imageWidth bytes.
void fillText(const DCRect* part, const DCSurfaceTarget& target, const unsigned char* image, long imageX, long imageY,
              long imageWidth, unsigned int color);
