/*
 * Answers size, pixel, offset and invalidation requests for an image, a window or the screen. An
 * image owns 32-bit pixels, filled by createSurface or decoded by createDefinedSurface. A window
 * or the screen uses the backing store of the session, which is looked up by id on each call, so
 * init has to set that id first. Once an image is bound to a window, the window's size, offset and
 * pixels replace its own.
 */
#include "dc/RIP/gfxSurfaceRIP.h"

#include <algorithm>
#include <new>
#include <vector>

#include "dc/AbstractWindow.h"
#include "dc/AbstractgfxBackingStore.h"
#include "dc/DCObjectFactory.h"
#include "dc/RIP/DCLimits.h"
#include "dc/RIP/RIPSession.h"
#include "dc/RIP/gfxColorMap.h"
#include "dc/RIP/gfxLZWDeCmp.h"

namespace {

constexpr uint32_t Opaque = 0xFF000000;

} // namespace

AbstractgfxSurface* CreateDCgfxSurface() { return new gfxSurfaceRIP(); }

bool gfxSurfaceRIP::init(unsigned int sessionId)
{
    m_sessionId = sessionId;
    return true;
}

// Rows are padded to 4 bytes: 9 pixels of 4 bits are 36 bits, (36 + 31) / 8 is 8, and the row
// takes 8 bytes.
long gfxSurfaceRIP::WidthBytes(long width, long bitsPerPixel) { return ((width * bitsPerPixel + 31) / 8) & ~3L; }

std::unique_ptr<unsigned int[]> gfxSurfaceRIP::BuildColorMap(unsigned long count, const unsigned int* colors)
{
    if (count > 256 || colors == nullptr)
        return nullptr;
    // Zero colours still give an array, so a null result means only that the colours were refused.
    auto copy = std::make_unique<unsigned int[]>(count == 0 ? 1 : count);
    std::copy_n(colors, count, copy.get());
    return copy;
}

gfxSurfaceRIP::Palette::Palette(const unsigned int* colors, unsigned long count)
{
    // All 256 entries are filled, so any byte of image data finds a pixel. With a count of 0 the
    // colours are never read and may be null.
    for (unsigned long i = 0; i < 256; ++i)
        entries[i] = (i < count ? colors[i] : 0) | Opaque;
}

bool gfxSurfaceRIP::allocatePixels(long width, long height, uint32_t fill)
{
    // The size is checked before the multiplication below relies on it. A negative height is valid
    // and counts by its magnitude.
    if (width < 0 || !DCBlockFits(width, height))
        return false;
    const long pixels = width * (height < 0 ? -height : height);
    // An empty image still gets one pixel, since a null m_pixels means failure here and "no
    // pixels" in getBits.
    m_pixels.reset(new (std::nothrow) uint32_t[static_cast<size_t>(pixels == 0 ? 1 : pixels)]);
    if (!m_pixels)
        return false;
    std::fill_n(m_pixels.get(), pixels, fill);
    return true;
}

bool gfxSurfaceRIP::createSurface(long width, long height, long depth)
{
    // A zero size succeeds without making an image; on a new surface getBits then returns null.
    if (width == 0 || height == 0)
        return true;
    if (!allocatePixels(width, height, Opaque))
        return false;
    m_image = true;
    m_width = width;
    m_height = height < 0 ? -height : height;
    m_mono = depth == 1;
    return true;
}

bool gfxSurfaceRIP::createDefinedSurface(long width, long height, unsigned long dataLength, long bitsPerPixel,
                                         int compression, gfxColorMap* colorMap, const unsigned char* data)
{
    // Checked here as well as in allocatePixels, because the decoder's capacity is computed from
    // the same size first.
    if (width < 0 || !DCBlockFits(width, height))
        return false;
    if (data == nullptr)
        dataLength = 0;
    // Compressed data is decoded first, into a buffer that grows with what it yields: a body that
    // does not decode makes no pixels.
    std::vector<unsigned char> decompressed;
    if (compression == DCBitmapLZW) {
        const long rows = height < 0 ? -height : height;
        // The clamp keeps an odd depth from giving a negative or huge capacity. An image of 100 x
        // 50 at 8 bits has rows of 100 bytes and a capacity of 5000.
        const long rowBytes = WidthBytes(width, std::clamp(bitsPerPixel, 0L, 32L));
        gfxLZWDeCmp decoder;
        if (!decoder.decompress(data, dataLength, static_cast<size_t>(rows * rowBytes), decompressed))
            return false;
        // From here data points into decompressed, which must therefore outlive the row decoders
        // below. The compression is reset so that the switch picks the plain decoders.
        data = decompressed.data();
        dataLength = decompressed.size();
        compression = DCBitmapUncompressed;
    }
    // The fill is 0, not Opaque as in createSurface, so pixels that the data does not reach keep a
    // zero top byte.
    if (!allocatePixels(width, height, 0))
        return false;
    m_image = true;
    m_width = width;
    m_height = height < 0 ? -height : height;
    m_mono = bitsPerPixel == 1;

    static const unsigned int monochrome[2] = {0x000000, 0xFFFFFF};
    std::unique_ptr<unsigned int[]> colors;
    // Starts as opaque black throughout, which is what indexed data gets without a usable colour
    // map. One-bit images ignore the map and take black and white.
    Palette palette{nullptr, 0};
    if (bitsPerPixel == 1) {
        palette = Palette{monochrome, 2};
    } else if (bitsPerPixel <= 8 && colorMap != nullptr) {
        colors = BuildColorMap(colorMap->getCount(), colorMap->getColors());
        if (colors)
            palette = Palette{colors.get(), colorMap->getCount()};
    }


    // The target has the positive height; the signed one is passed beside it because its sign
    // gives the row order.
    const Target target{m_pixels.get(), m_width, m_height};
    switch (bitsPerPixel) {
    case 1:
        SetImageBits_1(height, data, dataLength, target, palette);
        break;
    case 4:
        if (compression == DCBitmapRLE4)
            SetImageBits_RLE4(height, data, dataLength, target, palette);
        else
            SetImageBits_4(height, data, dataLength, target, palette);
        break;
    case 8:
        if (compression == DCBitmapRLE8)
            SetImageBits_RLE8(height, data, dataLength, target, palette);
        else
            SetImageBits_8(height, data, dataLength, target, palette);
        break;
    case 16:
        SetImageBits_16(height, data, dataLength, target);
        break;
    case 24:
        SetImageBits_24(height, data, dataLength, target);
        break;
    case 32:
        SetImageBits_32(height, data, dataLength, target);
        break;
    // Another depth is no error: the image exists and stays zero-filled.
    default:
        break;
    }
    return true;
}

bool gfxSurfaceRIP::setColorMap(gfxColorMap* map)
{
    // Kept for getColorMap only. Decoding uses the map passed to createDefinedSurface, so setting
    // one here recolours nothing.
    m_colorMap = map;
    return true;
}

bool gfxSurfaceRIP::setWindow(AbstractWindow* window)
{
    m_window = window;
    if (window != nullptr)
        window->setDrawingSurface(this);
    return true;
}

bool gfxSurfaceRIP::setScreenBltState(bool allowed)
{
    m_screenCopyAllowed = allowed;
    if (allowed && m_window != nullptr)
        m_window->doneMovingWindow();
    return true;
}

// Can be null, so callers fall back to size 0, origin 0, no pixels or no invalidation.
IRIPSession* gfxSurfaceRIP::session() const { return FindRIPSession(m_sessionId); }

long gfxSurfaceRIP::getWidth() const
{
    if (IsWindow())
        return m_window->getWidth();
    if (m_screen) {
        IRIPSession* state = session();
        return state != nullptr ? state->getWidth() : 0;
    }
    return m_width;
}

long gfxSurfaceRIP::getHeight() const
{
    if (IsWindow())
        return m_window->getHeight();
    if (m_screen) {
        IRIPSession* state = session();
        return state != nullptr ? state->getHeight() : 0;
    }
    return m_height;
}

unsigned char* gfxSurfaceRIP::getBits(unsigned int* format, long* stride)
{
    // An image bound to a window draws in the window, as its size and offset say.
    if (m_image && !IsWindow()) {
        if (!m_pixels)
            return nullptr;
        *format = PixelFormat;
        *stride = WidthBytes(m_width, 32);
        return reinterpret_cast<unsigned char*>(m_pixels.get());
    }
    if (!IsWindow() && !m_screen)
        return nullptr;
    // The pointer is the start of the whole backing store, not the window's corner, and the stride
    // is the store's: 1024 pixels wide gives 4096. The window's position in it comes from
    // getOffset.
    IRIPSession* state = session();
    AbstractgfxBackingStore* store = state != nullptr ? state->getBackingStore() : nullptr;
    uint32_t* pixels = store != nullptr ? store->getBits() : nullptr;
    if (pixels == nullptr)
        return nullptr;
    *format = PixelFormat;
    *stride = WidthBytes(store->getWidth(), 32);
    return reinterpret_cast<unsigned char*>(pixels);
}

bool gfxSurfaceRIP::addInvalidRect(long left, long top, long right, long bottom)
{
    if (IsWindow()) {
        IRIPSession* state = session();
        if (state == nullptr)
            return true;
        // Loose windows take the rectangle in their own coordinates; otherwise it is moved to the
        // window's position. For a window at (100, 50), (0, 0, 10, 10) becomes (100, 50, 110, 60).
        if (state->isLooseWindows()) {
            m_window->invalidate(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                                 static_cast<int>(bottom));
            return true;
        }
        const long x = m_window->getX();
        const long y = m_window->getY();
        const DCRect rect{left + x, top + y, right + x, bottom + y};
        state->AddInvalidRect(&rect);
        return true;
    }
    if (m_screen) {
        if (IRIPSession* state = session()) {
            const DCRect rect{left, top, right, bottom};
            state->AddInvalidRect(&rect);
        }
    }
    return true;
}

void gfxSurfaceRIP::getOffset(long* x, long* y) const
{
    *x = 0;
    *y = 0;
    if (!IsWindow() && !m_screen)
        return;
    // Positions are made relative to the virtual desktop's origin, which may be negative: with an
    // origin x of -800, a window at -200 gets 600 and the screen 800.
    IRIPSession* state = session();
    const long originX = state != nullptr ? state->GetVirtualDesktopOrgX() : 0;
    const long originY = state != nullptr ? state->GetVirtualDesktopOrgY() : 0;
    if (IsWindow()) {
        *x = m_window->getX() - originX;
        *y = m_window->getY() - originY;
    } else {
        *x = -originX;
        *y = -originY;
    }
}
