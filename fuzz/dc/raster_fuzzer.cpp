// Draws with random geometry, modes, codes, patterns and masks on small images and on windows of
// a small backing store: fills, lines, masked fills and DCCopyPixels between blocks of images.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "dc/AbstractWindow.h"
#include "dc/AbstractgfxBackingStore.h"
#include "dc/RIP/DCCopyPixels.h"
#include "dc/RIP/DCFill.h"
#include "dc/RIP/DCLine.h"
#include "dc/RIP/RIPSession.h"
#include "dc/RIP/gfxGraphicsRIP.h"
#include "dc/RIP/gfxSurfaceRIP.h"

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool more() const { return m_at < m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    int32_t word()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return static_cast<int32_t>(v);
    }
    // Mostly small values, now and then any 32-bit one.
    long coordinate() { return byte() < 224 ? static_cast<long>(byte() % 48) - 8 : word(); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

class Store : public AbstractgfxBackingStore {
public:
    bool createBackingStore(unsigned long width, unsigned long height, unsigned int, bool allocate) override
    {
        m_width = static_cast<unsigned int>(width);
        m_height = static_cast<unsigned int>(height);
        m_pixels.assign(allocate ? width * height : 0, 0xFFFFFFFF);
        return true;
    }
    bool hasBuffer() const override { return !m_pixels.empty(); }
    unsigned int getWidth() const override { return m_width; }
    unsigned int getHeight() const override { return m_height; }
    uint32_t* getBits() override { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    int refresh() override { return 0; }

private:
    unsigned int m_width = 0;
    unsigned int m_height = 0;
    std::vector<uint32_t> m_pixels;
};

class Session : public IRIPSession, public IRIPSessionDirectory {
public:
    Store store;
    long originX = 0;
    long originY = 0;
    bool loose = false;

    AbstractgfxBackingStore* getBackingStore() const override { return const_cast<Store*>(&store); }
    long GetVirtualDesktopOrgX() const override { return originX; }
    long GetVirtualDesktopOrgY() const override { return originY; }
    long getWidth() const override { return store.getWidth(); }
    long getHeight() const override { return store.getHeight(); }
    bool isLooseWindows() const override { return loose; }
    void AddInvalidRect(const DCRect*) override {}
    AbstractgfxSurface* getTopLevelSurface() const override { return nullptr; }
    DCCaretMap* getCaretMap() const override { return nullptr; }
    AbstractDCObjectModel* getObjectModel() const override { return nullptr; }
    void getRootWinScreenRect(DCRect*) const override {}
    long getDisplayHeight() const override { return 0; }
    IRIPSession* findRIPSession(unsigned int sessionId) override { return sessionId == 1 ? this : nullptr; }
};

class Window : public AbstractWindow {
public:
    Window(int x, int y, int width, int height) : m_bounds{x, y, width, height} {}
    bool init(unsigned int) override { return true; }
    bool create(int, AbstractWindow*, long, long, long) override { return true; }
    bool setBounds(long, long, long, long) override { return true; }
    bool setStackOrder(AbstractWindow*, short, bool, bool) override { return true; }
    bool setVisible(bool, bool) override { return true; }
    bool activate(bool) override { return true; }
    bool setState(int) override { return true; }
    bool setTitle(wchar_t*) override { return true; }
    bool setIcon(AbstractgfxSurface*, AbstractgfxSurface*) override { return true; }
    bool setRegion(unsigned int, DCRect*) override { return true; }
    void verifyVisible() override {}
    void doneMovingWindow() override {}
    void windowRemovedFromServer() override {}
    void invalidate(int, int, int, int) override {}
    void validate() override {}
    int getX() const override { return m_bounds[0]; }
    int getY() const override { return m_bounds[1]; }
    int getWidth() const override { return m_bounds[2]; }
    int getHeight() const override { return m_bounds[3]; }
    void setDrawingSurface(AbstractgfxSurface* surface) override { m_surface = surface; }
    AbstractgfxSurface* getDrawingSurface() const override { return m_surface; }

private:
    int m_bounds[4];
    AbstractgfxSurface* m_surface = nullptr;
};

std::unique_ptr<gfxSurfaceRIP> image(Input& in)
{
    auto surface = std::make_unique<gfxSurfaceRIP>();
    surface->createSurface(in.byte() % 20, in.byte() % 20, in.byte() % 4 == 0 ? 1 : 32);
    unsigned int format;
    long stride;
    if (unsigned char* bits = surface->getBits(&format, &stride))
        for (long i = 0; i < stride * surface->getHeight(); i += 3)
            bits[i] = in.byte();
    return surface;
}

// A block of an image that the rectangle w x h fits in at a chosen place, or false.
bool block(Input& in, gfxSurfaceRIP& surface, long w, long h, unsigned char** bits, DCRect* rect, long* stride)
{
    unsigned int format;
    *bits = surface.getBits(&format, stride);
    if (*bits == nullptr || w > surface.getWidth() || h > surface.getHeight())
        return false;
    const long left = in.byte() % (surface.getWidth() - w + 1);
    const long top = in.byte() % (surface.getHeight() - h + 1);
    *rect = DCRect{left, top, left + w - 1, top + h - 1};
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Input in(data, size);
    Session session;
    session.store.createBackingStore(in.byte() % 40, in.byte() % 40, 1, in.byte() % 8 != 0);
    session.originX = static_cast<long>(in.byte() % 16) - 8;
    session.originY = static_cast<long>(in.byte() % 16) - 8;
    session.loose = in.byte() % 2 == 0;
    IRIPSessionDirectory* previous = SetRIPSessionDirectory(&session);

    Window frame(static_cast<int>(in.coordinate()), static_cast<int>(in.coordinate()), in.byte() % 64, in.byte() % 64);
    gfxSurfaceRIP window;
    window.init(1);
    window.setWindow(&frame);
    gfxSurfaceRIP screen;
    screen.init(1);
    screen.createTopLevelSurface();
    std::unique_ptr<gfxSurfaceRIP> images[3] = {image(in), image(in), image(in)};
    AbstractgfxSurface* surfaces[6] = {images[0].get(), images[1].get(), images[2].get(), &window, &screen, nullptr};

    gfxGraphicsRIP graphics;
    graphics.init(1);
    while (in.more()) {
        graphics.setRasterMode(in.byte() < 200 ? in.byte() % 17 : in.word());
        graphics.setForegroundColor(static_cast<unsigned int>(in.word()));
        graphics.setBackgroundColor(static_cast<unsigned int>(in.word()));
        graphics.setPattern(surfaces[in.byte() % 6]);
        const int patternX = static_cast<int>(in.coordinate());
        graphics.setPatternOrg(patternX, static_cast<int>(in.coordinate()));
        std::vector<DCRect> clips(in.byte() % 3);
        for (DCRect& clip : clips)
            clip = DCRect{in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
        graphics.makeClipRgn(static_cast<unsigned int>(clips.size()), clips.data());
        AbstractgfxSurface* target = surfaces[in.byte() % 6];
        switch (in.byte() % 4) {
        case 0: {
            std::vector<DCRect> rects(in.byte() % 4);
            for (DCRect& r : rects)
                r = DCRect{in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
            DCRIP_FillRectangles(target, &graphics, rects.size(), rects.data());
            break;
        }
        case 1:
            DCRIP_breakLineIntoRects(target, &graphics, static_cast<int>(in.coordinate()),
                                     static_cast<int>(in.coordinate()), static_cast<int>(in.coordinate()),
                                     static_cast<int>(in.coordinate()));
            break;
        case 2: {
            const DCRect r{in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
            DCRIP_pushPixels(target, &graphics, surfaces[in.byte() % 6], &r);
            break;
        }
        default: {
            const long w = in.byte() % 20 + 1;
            const long h = in.byte() % 20 + 1;
            unsigned char *source, *dest, *pattern;
            DCRect sourceRect, destRect, patternRect;
            long sourceStride, destStride, patternStride;
            if (block(in, *images[0], w, h, &source, &sourceRect, &sourceStride) &&
                block(in, *images[1], w, h, &dest, &destRect, &destStride) &&
                block(in, *images[2], w, h, &pattern, &patternRect, &patternStride))
                DCCopyPixels(source, &sourceRect, 0, sourceStride, dest, &destRect, gfxSurfaceRIP::PixelFormat,
                             destStride, pattern, &patternRect, 0, patternStride,
                             static_cast<unsigned int>(in.word()));
            break;
        }
        }
    }
    SetRIPSessionDirectory(previous);
    return 0;
}
