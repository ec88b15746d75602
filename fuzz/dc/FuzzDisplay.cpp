/*
 * Turns fuzz bytes into numbers, rectangles and images, and builds a small display from them. The
 * constructor draws everything in a fixed order, so the bytes left over drive the target's own
 * calls. It installs itself as the session directory last, and the destructor puts the previous
 * one back.
 */
#include "fuzz/dc/FuzzDisplay.h"

int32_t FuzzInput::word()
{
    // Takes the high byte first: 01 02 03 04 gives 0x01020304, and an input ending after 01 gives
    // 0x01000000.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | byte();
    return static_cast<int32_t>(v);
}

std::vector<DCRect> FuzzInput::rects(unsigned int most)
{
    // The limit is the divisor, so it must not be 0; a limit of 3 gives 0 to 2 rectangles.
    std::vector<DCRect> out(byte() % most);
    for (DCRect& r : out)
        r = DCRect{coordinate(), coordinate(), coordinate(), coordinate()};
    return out;
}

namespace {

// An image of up to 19 x 19 pixels (monochrome now and then) with pixels from the input.
std::unique_ptr<gfxSurfaceRIP> image(FuzzInput& in)
{
    auto surface = std::make_unique<gfxSurfaceRIP>();
    surface->init(1);
    const long width = in.byte() % 20;
    const long height = in.byte() % 20;
    surface->createSurface(width, height, in.byte() % 4 == 0 ? 1 : 32);
    unsigned int format;
    long stride;
    // Only every third byte is set, which leaves more input for the drawing calls.
    if (unsigned char* bits = surface->getBits(&format, &stride))
        for (long i = 0; i < stride * surface->getHeight(); i += 3)
            bits[i] = in.byte();
    return surface;
}

} // namespace

FuzzDisplay::FuzzDisplay(FuzzInput& in)
{
    const unsigned long width = in.byte() % 40;
    const unsigned long height = in.byte() % 40;
    m_store.createBackingStore(width, height, 1, in.byte() % 8 != 0);
    m_originX = static_cast<long>(in.byte() % 16) - 8;
    m_originY = static_cast<long>(in.byte() % 16) - 8;
    m_loose = in.byte() % 2 == 0;
    const int x = static_cast<int>(in.coordinate());
    const int y = static_cast<int>(in.coordinate());
    const int w = in.byte() % 64;
    const int h = in.byte() % 64;
    m_frame = std::make_unique<FakeWindow>(x, y, w, h);
    m_window.init(1);
    m_window.setWindow(m_frame.get());
    m_screen.init(1);
    m_screen.createTopLevelSurface();
    for (auto& slot : images)
        slot = image(in);
    m_previous = SetRIPSessionDirectory(this);
}

FuzzDisplay::~FuzzDisplay() { SetRIPSessionDirectory(m_previous); }

AbstractgfxSurface* FuzzDisplay::surface(FuzzInput& in)
{
    AbstractgfxSurface* surfaces[6] = {images[0].get(), images[1].get(), images[2].get(), &m_window, &m_screen,
                                       nullptr};
    return surfaces[in.byte() % 6];
}
