#pragma once
// The display requests' calls passed to the session's object model.

#include "dc/requests/DCRequestTarget.h"

class WndGfxImpl;

class WndGfxTarget : public DCRequestTarget {
public:
    explicit WndGfxTarget(WndGfxImpl& model) : m_model(model) {}

    void fillRectangle(unsigned long gc, unsigned long surface, long left, long top, long right,
                       long bottom) override;
    void fillRectangles(unsigned long gc, unsigned long surface, unsigned long count, const DCRect* rects) override;
    void DrawRectangle(unsigned long gc, unsigned long surface, DCRect rect) override;
    void DrawRectangles(unsigned long gc, unsigned long surface, unsigned long count, const DCRect* rects) override;
    void DrawPolyline(unsigned long gc, unsigned long surface, unsigned long count, const DCPoint* points) override;
    void DrawSegments(unsigned long gc, unsigned long surface, unsigned long count, const DCPoint* points) override;
    void DrawLine(unsigned long gc, unsigned long surface, DCPoint from, DCPoint to) override;
    void setForegroundColor(unsigned long gc, unsigned int color) override;
    void setBackgroundColor(unsigned long gc, unsigned int color) override;
    void setWindowStackOrder(const unsigned long* ids, int count) override;
    void setColors(unsigned long colorMap, unsigned long first, unsigned long count,
                   const unsigned int* colors) override;
    void setFontGlyphs(unsigned long count, unsigned long byteCount, const unsigned char* data) override;

private:
    WndGfxImpl& m_model;
};
