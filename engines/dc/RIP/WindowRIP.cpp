/*
 * Keeps a window's state in plain members with no windowing system behind it; the getters hand
 * that state back to whoever shows the window. init has to run before a change of visibility or
 * region can cause a repaint, because it fetches the object model that repaintDesktop calls. init
 * and the setters return true in every case, so the result does not tell whether a model was found
 * or an icon was stored.
 */
#include "dc/RIP/WindowRIP.h"

#include "dc/AbstractDCObjectModel.h"
#include "dc/AbstractgfxSurface.h"
#include "dc/RIP/DCSurfaceTarget.h"
#include "dc/RIP/RIPSession.h"

namespace {

constexpr long SystemMenuStyle = 0x8;
constexpr uint32_t Opaque = 0xFF000000;

// A surface's pixel array when it holds at least count pixels; null otherwise.
const uint32_t* pixelsCovering(AbstractgfxSurface* surface, long count)
{
    unsigned int format = 0;
    long stride = 0;
    unsigned char* bits = surface->getBits(&format, &stride);
    long width = 0;
    long height = 0;
    DCGetBufferSize(surface, &width, &height);
    // The caller indexes the pixels as one run, so rows must follow each other without padding: a
    // buffer 100 pixels wide needs a stride of exactly 400 bytes.
    if (bits == nullptr || stride != width * 4 || width * height < count)
        return nullptr;
    return reinterpret_cast<const uint32_t*>(bits);
}

} // namespace

bool WindowRIP::init(unsigned int sessionId)
{
    m_sessionId = sessionId;
    // A session that is not found leaves the model null; init still succeeds, and later repaints
    // do nothing.
    IRIPSession* session = FindRIPSession(sessionId);
    m_model = session != nullptr ? session->getObjectModel() : nullptr;
    return true;
}

bool WindowRIP::create(int id, AbstractWindow*, long applicationId, long style, long)
{
    m_windowId = id;
    m_applicationId = applicationId;
    if ((style & SystemMenuStyle) != 0)
        m_systemMenu = true;
    return true;
}

bool WindowRIP::setBounds(long x, long y, long width, long height)
{
    m_bounds[0] = static_cast<int>(x);
    m_bounds[1] = static_cast<int>(y);
    m_bounds[2] = static_cast<int>(width);
    m_bounds[3] = static_cast<int>(height);
    return true;
}

void WindowRIP::repaintDesktop()
{
    if (m_model != nullptr)
        m_model->repaintDesktop();
}

bool WindowRIP::setVisible(bool visible, bool)
{
    m_visible = visible;
    repaintDesktop();
    return true;
}

bool WindowRIP::activate(bool)
{
    // A window without area, such as one whose bounds were never set, leaves m_activeWindow as it
    // was.
    if (m_bounds[2] != 0 && m_bounds[3] != 0)
        m_activeWindow = this;
    return true;
}

bool WindowRIP::setState(int state)
{
    m_state = state;
    return true;
}

bool WindowRIP::setIcon(AbstractgfxSurface* image, AbstractgfxSurface* mask)
{
    // Set ahead of the checks, so taking the icon away with a null surface also counts as a
    // change.
    m_iconChanged = true;
    m_icon.clear();
    m_iconWidth = 0;
    m_iconHeight = 0;
    if (image == nullptr || mask == nullptr)
        return true;
    const long width = image->getWidth();
    const long height = image->getHeight();
    if (width <= 0 || height <= 0)
        return true;
    const long count = width * height;
    const uint32_t* picture = pixelsCovering(image, count);
    const uint32_t* cover = pixelsCovering(mask, count);
    if (picture == nullptr || cover == nullptr)
        return true;
    m_icon.resize(static_cast<size_t>(count));
    // Only the mask's low 24 bits decide: under cover 0xFF000000 the picture pixel 0x00123456
    // becomes 0xFF123456, while under 0x00FFFFFF it becomes 0.
    for (long i = 0; i < count; ++i)
        m_icon[i] = (cover[i] & 0xFFFFFF) == 0 ? picture[i] | Opaque : 0;
    m_iconWidth = static_cast<int>(width);
    m_iconHeight = static_cast<int>(height);
    return true;
}

bool WindowRIP::setRegion(unsigned int count, DCRect* rects)
{
    if (count == 0 || rects == nullptr)
        m_region.clear();
    else
        m_region.assign(rects, rects + count);
    repaintDesktop();
    return true;
}

void WindowRIP::doneMovingWindow() { repaintDesktop(); }

const DCRect* WindowRIP::getRegionRects(unsigned int* count) const
{
    if (count != nullptr)
        *count = static_cast<unsigned int>(m_region.size());
    return m_region.empty() ? nullptr : m_region.data();
}
