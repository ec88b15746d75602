/*
 * Holds what one display session keeps between requests, and maps what the host draws onto the
 * screen. The constructor makes only the maps; init adds the keyboard, monitors and options, and
 * the release that brings the reference count to zero takes the session out of the registry.
 * Buffer sizes set here go through sizeBackingStore, which asks the pixel budget first. Scaling
 * rests on two sizes, the one the host draws at and the session rectangle: CalcScale turns them
 * into an offset and a scaled size, which the two ToClient methods apply. Drawing gathers in one
 * invalid box until ProcessInvalidRect shows it.
 */
#include "dc/SessionData.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "dc/AbstractDCKeyboard.h"
#include "dc/AbstractDCObjectModel.h"
#include "dc/AbstractgfxBackingStore.h"
#include "dc/AbstractgfxSurface.h"
#include "dc/DCObjectFactory.h"
#include "dc/GlobalData.h"
#include "dc/IMonitorChangeListener.h"
#include "dc/RIP/gfxBackingStoreRIP.h"
#include "dc/RootWin.h"
#include "jutl/LookAlikes.h"

namespace {

// Left and top of an empty invalid box, whose right and bottom are 0. The first rectangle added
// then wins by plain comparison, with no separate empty flag. The initialiser of m_invalid in the
// header repeats this number and must change with it.
constexpr long EmptyBoxLow = 32000;

// Float to integer conversion without the undefined results of out-of-range values.
long truncToLong(float value)
{
    // NaN compares false with both limits below, so it must be caught first or it would reach the
    // cast.
    if (std::isnan(value))
        return 0;
    // 9.2e18 lies just under 2^63 (about 9.223e18), so a value that passes both tests fits a
    // 64-bit long.
    if (value >= 9.2e18f)
        return std::numeric_limits<long>::max();
    if (value <= -9.2e18f)
        return std::numeric_limits<long>::min();
    return static_cast<long>(value);
}

// Truncates towards zero, then clamps: -3.7 gives 0, 5.9 gives 5 and 1e12 gives 4294967295.
unsigned int truncToUnsigned(float value)
{
    const long v = truncToLong(value);
    if (v < 0)
        return 0;
    if (v > static_cast<long>(std::numeric_limits<unsigned int>::max()))
        return std::numeric_limits<unsigned int>::max();
    return static_cast<unsigned int>(v);
}

// Keeps the low 16 bits as a signed value, as a cast to a 16-bit integer does.
long toShort(float value) { return static_cast<int16_t>(static_cast<uint16_t>(truncToLong(value))); }

} // namespace

SessionData::SessionData(unsigned int sessionId)
    : m_sessionId(sessionId),
      m_curObjectMap(std::make_unique<DCCurObjectMap>(5)),
      m_timeStamps(std::make_unique<TObjectMap<unsigned long, unsigned long long>>(100))
{
}

SessionData::~SessionData() = default;

void SessionData::init()
{
    m_keyboard.reset(CreateDCKeyboard());
    if (IsLooseWindows(m_sessionId))
        m_monitors = DCTakeMonitors(m_sessionId, false);
    m_mouseMoveCompression = IsMouseCompression(m_sessionId);
}

void SessionData::cleanup()
{
    m_refCount = 0;
    m_graphics.reset();
    m_backingStore.reset();
    m_keyboard.reset();
    if (m_curObjectMap) {
        DCCurObjectMap::IdIterator ids(m_curObjectMap.get());
        pthread_t thread;
        // The map holds plain pointers, so each record is deleted here before the map goes. The
        // entry just returned is removed inside the loop, so the iterator has to tolerate that.
        while (ids.next(&thread)) {
            DCCurObjectRecord* record = nullptr;
            if (m_curObjectMap->remove(thread, &record))
                delete record;
        }
        m_curObjectMap.reset();
    }
    // From here on setTimeStamp does nothing and getTimeStamp returns 0, as both test for the map.
    m_timeStamps.reset();
    m_topLevelSurface.reset();
    // Everything the shares stood for is gone: the process's bound gets them back now.
    m_pixelBudget.clear();
}

void SessionData::removeRef()
{
    // Only the exact step to zero goes on: once cleanup has set the count to 0, a further release
    // makes it -1 and returns here.
    if (--m_refCount != 0)
        return;
    GlobalData* registry = GlobalData::findGlobalData();
    // Removal goes by id, so the registry must still hold this very object under it; otherwise
    // another session registered with the same id would be removed.
    if (registry != nullptr && registry->findSessionData(m_sessionId) == this)
        registry->removeSessionData(m_sessionId);
}

void SessionData::resetHistories()
{
    m_points.reset();
    m_sizes.reset();
    m_foreground.reset();
    m_background.reset();
}

void SessionData::setGraphics(AbstractDCObjectModel* model)
{
    // Resetting a unique_ptr to the pointer it already holds would delete the object and leave it
    // dangling, so setting the same model again must do nothing. The other two owning setters keep
    // the same rule.
    if (model != m_graphics.get())
        m_graphics.reset(model);
}

void SessionData::setTopLevelSurface(AbstractgfxSurface* surface)
{
    if (surface != m_topLevelSurface.get())
        m_topLevelSurface.reset(surface);
}

DCRect SessionData::screenRect() const
{
    DCRect rect;
    GetRootWinScreenRect(&rect, m_sessionId);
    return rect;
}

void SessionData::createBackingStore(unsigned int sessionId)
{
    DCRect rect;
    GetRootWinScreenRect(&rect, sessionId);
    // Right and bottom count as inclusive: 0 to 1919 gives a width of 1920.
    const auto width = static_cast<unsigned int>(rect.right - rect.left + 1);
    const auto height = static_cast<unsigned int>(rect.bottom - rect.top + 1);
    // Both sizes are set alike, so a drawing size given earlier through setIsScale is replaced by
    // that of the screen rectangle.
    m_sessionRect[2] = width;
    m_sessionRect[3] = height;
    m_sessionSize[0] = width;
    m_sessionSize[1] = height;
    if (!m_backingStore)
        m_backingStore.reset(CreateDCgfxBackingStore());
    sizeBackingStore(sessionId, width, height);
}

void SessionData::setBackingStore(AbstractgfxBackingStore* store)
{
    if (store != m_backingStore.get())
        m_backingStore.reset(store);
}

void SessionData::recreateBackingStore(unsigned int width, unsigned int height)
{
    sizeBackingStore(m_sessionId, width, height);
}

void SessionData::sizeBackingStore(unsigned int sessionId, unsigned int width, unsigned int height)
{
    const unsigned long long bytes = DCPixelBudget::pixelBytes(width, height);
    // The budget is asked, then the buffer made, and the bytes are recorded only on success. After
    // a refusal by either, the recorded share still stands for the buffer in use.
    if (m_backingStore && m_pixelBudget.admits(DCPixelBudget::Kind::Store, 0, bytes) &&
        m_backingStore->createBackingStore(width, height, sessionId, IsBackingStore(sessionId)))
        m_pixelBudget.hold(DCPixelBudget::Kind::Store, 0, bytes);
}

void SessionData::setTimeStamp(DisplayClient* component)
{
    // The component's address serves only as the key; it is not dereferenced.
    if (m_timeStamps)
        m_timeStamps->add(reinterpret_cast<unsigned long>(component), GetTickCount());
}

unsigned int SessionData::getTimeStamp(DisplayClient* component)
{
    unsigned long long stamp = 0;
    if (m_timeStamps)
        m_timeStamps->lookup(reinterpret_cast<unsigned long>(component), &stamp);
    return static_cast<unsigned int>(stamp);
}

void SessionData::updateMonitors()
{
    if (!IsLooseWindows(m_sessionId))
        return;
    DCMonitors monitors = DCTakeMonitors(m_sessionId, true);
    bool same = monitors.count == m_monitors.count;
    // One index serves both lists because the loop runs only when the counts agree. It stops at
    // the first difference, and work areas are not compared.
    for (unsigned int i = 0; same && i < monitors.count; ++i) {
        const DCRect& a = monitors.bounds[i];
        const DCRect& b = m_monitors.bounds[i];
        same = a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    if (same)
        return;
    // Comes before screenRect, so that the store is sized from the new screen layout.
    ResetRootWinWindowRect(m_sessionId);
    if (m_backingStore) {
        const DCRect rect = screenRect();
        recreateBackingStore(static_cast<unsigned int>(rect.right - rect.left + 1),
                             static_cast<unsigned int>(rect.bottom - rect.top + 1));
    }
    if (m_monitorListener != nullptr) {
        std::vector<unsigned int> bitsPerPixel(monitors.count, 32);
        m_monitorListener->onMonitorChange(monitors.count, monitors.bounds.data(), monitors.workAreas.data(),
                                           bitsPerPixel.data(), 0);
    }
    // Moved last because the listener's arguments point into monitors. During that call the
    // getters still return the old layout.
    m_monitors = std::move(monitors);
}

void SessionData::getSessionSize(unsigned int* width, unsigned int* height) const
{
    *width = m_sessionSize[0];
    *height = m_sessionSize[1];
}

void SessionData::setIsScale(bool scale, unsigned int width, unsigned int height)
{
    if (!gfxBackingStoreRIP::SizeFits(width, height))
        return;
    // A size the session cannot hold refuses the host's request before anything changes.
    if (m_backingStore)
        m_pixelBudget.admit(DCPixelBudget::Kind::Store, 0, DCPixelBudget::pixelBytes(width, height));
    m_scale = scale;
    m_sessionSize[0] = width;
    m_sessionSize[1] = height;
    recreateBackingStore(width, height);
}

// The result says whether the session has loose windows: true means the scale flag was left alone,
// false that scaling is now on.
bool SessionData::SwitchToScale()
{
    const bool loose = IsLooseWindows(m_sessionId);
    if (!loose)
        m_scale = true;
    return loose;
}

void SessionData::CalcScale()
{
    const float w = static_cast<float>(m_sessionSize[0]);
    const float h = static_cast<float>(m_sessionSize[1]);
    const float W = static_cast<float>(m_sessionRect[2]);
    const float H = static_cast<float>(m_sessionRect[3]);
    // A session or rectangle without area has no placement (the ratios below would be undefined).
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) {
        m_scaled[0] = m_scaled[1] = m_scaled[2] = m_scaled[3] = 0;
        return;
    }
    // The rectangle is taller in proportion than the session: the width is filled and the spare
    // height split. A 1600x900 session in 1000x1000 (1 > 0.5625) becomes 1000x562 at (0, 219).
    if (H / W > h / w) {
        m_scaled[2] = truncToUnsigned(W);
        m_scaled[3] = truncToUnsigned(W * h / w);
        m_scaled[0] = 0;
        m_scaled[1] = static_cast<unsigned int>((static_cast<long>(m_sessionRect[3]) - m_scaled[3]) / 2);
    } else {
        // Otherwise the height is filled: a 1000x1000 session in 1920x1080 becomes 1080x1080 at
        // (420, 0).
        m_scaled[3] = truncToUnsigned(H);
        m_scaled[2] = truncToUnsigned(H / (h / w));
        m_scaled[1] = 0;
        m_scaled[0] = static_cast<unsigned int>((static_cast<long>(m_sessionRect[2]) - m_scaled[2]) / 2);
    }
}

void SessionData::ScaleRectToClient(DCRect* rect) const
{
    if (!m_scale || m_sessionSize[0] == 0 || m_sessionSize[1] == 0)
        return;
    // The factors use the placement from the last CalcScale, which must run again after a size
    // change. With 1600x900 placed as 1000x562 at (0, 219), the rectangle (160, 90, 320, 180)
    // becomes (100, 275, 200, 331).
    const float sx = static_cast<float>(m_scaled[2]) / static_cast<float>(m_sessionSize[0]);
    const float sy = static_cast<float>(m_scaled[3]) / static_cast<float>(m_sessionSize[1]);
    rect->left = truncToLong(static_cast<float>(m_scaled[0]) + static_cast<float>(rect->left) * sx);
    rect->top = truncToLong(static_cast<float>(rect->top) * sy) + m_scaled[1];
    rect->right = truncToLong(static_cast<float>(rect->right) * sx) + m_scaled[0];
    rect->bottom = truncToLong(static_cast<float>(rect->bottom) * sy) + m_scaled[1];
}

void SessionData::ScalePointToClient(DCPoint* point) const
{
    if (!m_scale || m_sessionSize[0] == 0 || m_sessionSize[1] == 0)
        return;
    const float sx = static_cast<float>(m_scaled[2]) / static_cast<float>(m_sessionSize[0]);
    const float sy = static_cast<float>(m_scaled[3]) / static_cast<float>(m_sessionSize[1]);
    // Points, unlike rectangles, wrap to signed 16 bits: 40000 would come out as -25536.
    point->x = toShort(static_cast<float>(m_scaled[0]) + static_cast<float>(point->x) * sx);
    point->y = toShort(static_cast<float>(m_scaled[1]) + static_cast<float>(point->y) * sy);
}

void SessionData::updateScreenResolution(DCRect* rect)
{
    createBackingStore(m_sessionId);
    *rect = DCRect{0, 0, m_sessionRect[2], m_sessionRect[3]};
}

void SessionData::AddInvalidRect(const DCRect* rect)
{
    // The box is the enclosing rectangle, so (10, 10, 20, 20) and (100, 50, 120, 60) give (10, 10,
    // 120, 60), the gap between them included.
    if (rect->left < m_invalid.left)
        m_invalid.left = rect->left;
    if (rect->top < m_invalid.top)
        m_invalid.top = rect->top;
    if (rect->right > m_invalid.right)
        m_invalid.right = rect->right;
    if (rect->bottom > m_invalid.bottom)
        m_invalid.bottom = rect->bottom;
}

void SessionData::ProcessInvalidRect()
{
    // The store's refresh may read the box from the session, so it is emptied only afterwards.
    // Without a store it is emptied all the same.
    if (m_invalid.left < m_invalid.right && m_invalid.top < m_invalid.bottom && m_backingStore)
        m_backingStore->refresh();
    m_invalid = DCRect{EmptyBoxLow, EmptyBoxLow, 0, 0};
}

void SessionData::setMovingWindow(const DCRect* rect)
{
    m_movingWindow = true;
    m_movingWindowRect = *rect;
}

long SessionData::GetVirtualDesktopOrgX() const { return screenRect().left; }
long SessionData::GetVirtualDesktopOrgY() const { return screenRect().top; }

bool SessionData::isLooseWindows() const { return IsLooseWindows(m_sessionId); }

DCCaretMap* SessionData::getCaretMap() const { return m_graphics ? m_graphics->getCaretMap() : nullptr; }

void SessionData::getRootWinScreenRect(DCRect* rect) const { GetRootWinScreenRect(rect, m_sessionId); }

long SessionData::getDisplayHeight() const
{
    DCDisplayArea area;
    // A failed query of display 0 gives 0, so callers must not divide by the result unchecked.
    return DisplayBounds().getDisplayBounds(0, &area) == 0 ? area.h : 0;
}

long SessionData::getWidth() const
{
    const DCRect rect = screenRect();
    return rect.right - rect.left;
}

long SessionData::getHeight() const
{
    const DCRect rect = screenRect();
    return rect.bottom - rect.top;
}
