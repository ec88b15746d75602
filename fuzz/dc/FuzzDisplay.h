#pragma once
// The display around the drawing fuzzers: input bytes read as small values, a session whose
// backing store the first bytes size (sometimes without pixels), a window and images with pixels
// from the input, the store and the window being the display tests' fakes. The session installs
// itself as the rasteriser's directory while it lives.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dc/RIP/RIPSession.h"
#include "dc/RIP/gfxSurfaceRIP.h"
#include "tests/dc/fakes/DisplayFakes.h"

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool more() const { return m_at < m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    int32_t word();
    // Mostly small values, now and then any 32-bit one.
    long coordinate() { return byte() < 224 ? static_cast<long>(byte() % 48) - 8 : word(); }
    // Up to most - 1 rectangles of coordinates.
    std::vector<DCRect> rects(unsigned int most);

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Session 1, with its store, a window on it, its screen surface and three images.
class FuzzDisplay : public IRIPSession, public IRIPSessionDirectory {
public:
    explicit FuzzDisplay(FuzzInput& in);
    ~FuzzDisplay() override;
    FuzzDisplay(const FuzzDisplay&) = delete;
    FuzzDisplay& operator=(const FuzzDisplay&) = delete;

    // One of the images, the window, the screen or null, chosen by a byte.
    AbstractgfxSurface* surface(FuzzInput& in);

    AbstractgfxBackingStore* getBackingStore() const override { return const_cast<FakeBackingStore*>(&m_store); }
    long GetVirtualDesktopOrgX() const override { return m_originX; }
    long GetVirtualDesktopOrgY() const override { return m_originY; }
    long getWidth() const override { return m_store.getWidth(); }
    long getHeight() const override { return m_store.getHeight(); }
    bool isLooseWindows() const override { return m_loose; }
    void AddInvalidRect(const DCRect*) override {}
    AbstractgfxSurface* getTopLevelSurface() const override { return const_cast<gfxSurfaceRIP*>(&m_screen); }
    DCCaretMap* getCaretMap() const override { return nullptr; }
    AbstractDCObjectModel* getObjectModel() const override { return nullptr; }
    void getRootWinScreenRect(DCRect*) const override {}
    long getDisplayHeight() const override { return 0; }
    IRIPSession* findRIPSession(unsigned int sessionId) override { return sessionId == 1 ? this : nullptr; }

    std::unique_ptr<gfxSurfaceRIP> images[3];

private:
    FakeBackingStore m_store;
    long m_originX = 0;
    long m_originY = 0;
    bool m_loose = false;
    std::unique_ptr<FakeWindow> m_frame;
    gfxSurfaceRIP m_window;
    gfxSurfaceRIP m_screen;
    IRIPSessionDirectory* m_previous;
};
