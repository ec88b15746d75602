#pragma once
// The graphics context and surface that a thread's drawing requests bound last, so consecutive
// requests on the same pair skip the lookups. 0xFFFFFFFF stands for no id; surface id 0 is the
// screen.

class AbstractgfxGraphics;
class AbstractgfxSurface;

struct DCCurObjectRecord {
    static constexpr unsigned long NoId = 0xFFFFFFFF;

    AbstractgfxGraphics* graphics = nullptr;
    AbstractgfxSurface* surface = nullptr;
    unsigned long graphicsId = NoId;
    unsigned long surfaceId = NoId;
};
