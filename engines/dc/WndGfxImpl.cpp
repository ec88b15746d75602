/*
 * Keeps a session's display objects (windows, surfaces, graphics, carets, colour maps) in maps by
 * host id and carries out requests on them; an unknown id usually ends a request with false. The
 * maps own the objects, but surfaces also point at windows and colour maps, so these leave through
 * a discard step that clears such pointers before the deletion. The session, its pixel budget and
 * the cursor manager are looked up on each use and may be absent. ClearClientMaps empties the
 * model and makes its z-order manager and font client anew.
 */
#include "dc/WndGfxImpl.h"

#include "dc/DCCursorManager.h"
#include "dc/DCMenuItemInfo.h"
#include "dc/DCObjectFactory.h"
#include "dc/DCSystemMenu.h"
#include "dc/GlobalData.h"
#include "dc/SessionData.h"
#include "dc/ZManager.h"
#include "jutl/LookAlikes.h"
#include "platform/audio/AlertSound.h"

namespace {

// Bits of the flags argument of setDesktopAttributes, which may be combined; an attribute whose
// bit is clear is left as it is.
constexpr unsigned short TitleFlag = 0x4;
constexpr unsigned short IconFlag = 0x1;
constexpr unsigned short StateFlag = 0x2;
constexpr unsigned short RegionFlag = 0x8;

} // namespace

WndGfxImpl::WndGfxImpl(unsigned int sessionId)
    : m_sessionId(sessionId), m_windows(30), m_carets(5), m_surfaces(33), m_graphics(20), m_colorMaps(20),
      m_surfaceCache(30), m_beeper(AlertSound)
{
    makeFontClient();
    DCCursorManager::getInstance(sessionId);
    makeZManager();
    nativeInitAppHandler();
}

WndGfxImpl::~WndGfxImpl()
{
    // The manager was given the window map in makeZManager, so it goes before deleteAllObjects
    // empties that map.
    m_zManager.reset();
    DCCursorManager::releaseInstance(m_sessionId);
    deleteAllObjects();
    m_cacheRetrieved = false;
}

// Null when there is no registry or it does not know the id, so each caller has to test the
// result.
SessionData* WndGfxImpl::session() const
{
    GlobalData* registry = GlobalData::findGlobalData();
    return registry != nullptr ? registry->findSessionData(m_sessionId) : nullptr;
}

DCPixelBudget* WndGfxImpl::pixelBudget() const
{
    SessionData* state = session();
    return state != nullptr ? &state->getPixelBudget() : nullptr;
}

// Only checks: bytes that do not fit end in the exception of admit, and bytes that fit are
// recorded later by holdPixels, once the object exists.
void WndGfxImpl::admitPixels(DCPixelBudget::Kind kind, unsigned long id, unsigned long long bytes) const
{
    if (const DCPixelBudget* budget = pixelBudget())
        budget->admit(kind, id, bytes);
}

void WndGfxImpl::holdPixels(DCPixelBudget::Kind kind, unsigned long id, unsigned long long bytes)
{
    if (DCPixelBudget* budget = pixelBudget())
        budget->hold(kind, id, bytes);
}

// Looked up by session each time: the manager belongs to the session, not to this model.
DCCursorManager* WndGfxImpl::cursors() const { return DCCursorManager::getInstance(m_sessionId); }

void WndGfxImpl::makeZManager()
{
    m_zManager.reset(CreateZManager());
    if (m_zManager)
        m_zManager->init(m_sessionId, m_windows.map());
}

void WndGfxImpl::makeFontClient()
{
    // Gives back the share of the old client's glyphs, so that the new client starts from zero.
    holdPixels(DCPixelBudget::Kind::Glyphs, 0, 0);
    m_fontClient.reset(CreateDCgfxFontClient());
    if (m_fontClient) {
        m_fontClient->init(m_sessionId);
        m_fontClient->initializeGlyphCache(1024);
    }
}

bool WndGfxImpl::initializeGlyphCache(unsigned long size)
{
    return m_fontClient && m_fontClient->initializeGlyphCache(size);
}

// Surfaces go before the windows and colour maps they may point at, so the later discards find no
// surface left to detach. The budget shares are dropped by kind after the objects, since whole
// maps have gone and not single ids.
void WndGfxImpl::deleteAllObjects()
{
    m_carets.deleteAll();
    m_graphics.drain([this](std::unique_ptr<AbstractgfxGraphics> graphics) { discardGraphics(std::move(graphics)); });
    m_surfaces.drain([this](std::unique_ptr<AbstractgfxSurface> surface) { discardSurface(std::move(surface)); });
    m_windows.drain([this](std::unique_ptr<AbstractWindow> window) { discardWindow(std::move(window)); });
    m_surfaceCache.deleteAll();
    if (DCPixelBudget* budget = pixelBudget()) {
        budget->forget(DCPixelBudget::Kind::Surface);
        budget->forget(DCPixelBudget::Kind::CachedSurface);
    }
    m_colorMaps.drain([this](std::unique_ptr<gfxColorMap> map) { discardColorMap(std::move(map)); });
}

void WndGfxImpl::ClearClientMaps()
{
    // Replacing the manager drops the old stacking state as a whole; deleteAllObjects discards the
    // windows without an unmanageWindow for each.
    makeZManager();
    // The record is overwritten in place, so pointers to it stay valid.
    if (DCCurObjectRecord* record = currentRecord())
        *record = DCCurObjectRecord{};
    if (DCCursorManager* manager = cursors())
        manager->reset();
    if (DCPixelBudget* budget = pixelBudget())
        budget->forget(DCPixelBudget::Kind::Cursor);
    deleteAllObjects();
    makeFontClient();
}

void WndGfxImpl::discardWindow(std::unique_ptr<AbstractWindow> window)
{
    if (!window)
        return;
    // The window is owned by the parameter and deleted on return, after this loop has cleared the
    // pointers to it. The loop does not stop at the first match, as several surfaces may show the
    // same window.
    m_surfaces.forEach([&](unsigned long, AbstractgfxSurface* surface) {
        if (surface->getWindow() == window.get())
            surface->setWindow(nullptr);
    });
}

void WndGfxImpl::discardColorMap(std::unique_ptr<gfxColorMap> map)
{
    if (!map)
        return;
    // Same order as for windows: surfaces that used the map lose it before the map is deleted at
    // the end of the method.
    m_surfaces.forEach([&](unsigned long, AbstractgfxSurface* surface) {
        if (surface->getColorMap() == map.get())
            surface->setColorMap(nullptr);
    });
}

bool WndGfxImpl::createWindow(unsigned long id, unsigned long ownerId, long style, long flags)
{
    SessionData* state = session();
    // The session's event source names the application while the window is made and is set back to
    // 0 below. A new return between the two must reset it as well.
    if (state != nullptr)
        state->setEventSource(m_applicationId);
    std::unique_ptr<AbstractWindow> window(CreateDCWindow());
    bool added = false;
    if (window) {
        window->init(m_sessionId);
        // Without an application id the new object is simply dropped and the result is false; an
        // existing window of this id stays.
        if (m_applicationId != 0) {
            // A window already under this id is replaced. This has to come before the owner
            // lookup: an ownerId equal to id then finds nothing instead of a window about to be
            // deleted.
            destroyWindow(id);
            // An unknown owner id gives a window without owner here, whereas changeOwnership
            // refuses it.
            AbstractWindow* owner = ownerId != 0 ? m_windows.find(ownerId) : nullptr;
            window->create(static_cast<int>(id), owner, m_applicationId, style, flags);
            if (m_zManager)
                m_zManager->manageWindow(id);
            added = m_windows.add(id, std::move(window));
            // The manager was told of the id before the add, so a failed add has to take it out
            // again.
            if (!added && m_zManager)
                m_zManager->unmanageWindow(id);
        }
    }
    if (state != nullptr)
        state->setEventSource(0);
    return added;
}

bool WndGfxImpl::destroyWindow(unsigned long id)
{
    // The map entry goes first, so lookups by id no longer find the window while it is being
    // discarded.
    std::unique_ptr<AbstractWindow> window = m_windows.take(id);
    if (!window)
        return false;
    if (m_zManager)
        m_zManager->unmanageWindow(id);
    discardWindow(std::move(window));
    if (SessionData* state = session())
        state->setDesktopVisibleChanged(true);
    return true;
}

bool WndGfxImpl::setWindowBounds(unsigned long id, long a, long b, long c, long d)
{
    AbstractWindow* window = m_windows.find(id);
    if (window == nullptr)
        return false;
    window->setBounds(a, b, c, d);
    if (SessionData* state = session())
        state->setDesktopVisibleChanged(true);
    return true;
}

bool WndGfxImpl::setWindowVisible(unsigned long id, bool visible, bool second)
{
    AbstractWindow* window = m_windows.find(id);
    if (window == nullptr)
        return false;
    window->setVisible(visible, second);
    if (SessionData* state = session())
        state->setDesktopVisibleChanged(true);
    return true;
}

bool WndGfxImpl::activateWindow(unsigned long id)
{
    AbstractWindow* window = m_windows.find(id);
    return window != nullptr && window->activate(true);
}

bool WndGfxImpl::changeOwnership(unsigned long id, unsigned long ownerId)
{
    AbstractWindow* window = m_windows.find(id);
    if (window == nullptr)
        return false;
    AbstractWindow* owner = nullptr;
    // Id 0 asks for no owner and passes null on. An unknown id must return here, or that same null
    // would take the present owner away.
    if (ownerId != 0 && (owner = m_windows.find(ownerId)) == nullptr)
        return false;
    return window->changeOwnership(owner);
}

bool WndGfxImpl::setWindowLong(unsigned long id, int index, long value)
{
    AbstractWindow* window = m_windows.find(id);
    return window != nullptr && window->setWindowLong(index, value);
}

bool WndGfxImpl::setWindowStackOrder(unsigned long id, unsigned long afterId, short, bool, bool)
{
    if (!m_zManager)
        return false;
    // An afterId of 0 asks for a raise instead of a place relative to another window. The last
    // three arguments have no effect.
    if (afterId != 0)
        m_zManager->placeWindow(id, afterId);
    else
        m_zManager->raiseWindow(id);
    m_zManager->syncStackOrder();
    return true;
}

bool WndGfxImpl::setWindowStackOrder(const unsigned long* ids, int count)
{
    if (!m_zManager)
        return false;
    m_zManager->setStackOrder(ids, count);
    m_zManager->syncStackOrder();
    return true;
}

bool WndGfxImpl::setCapture(unsigned long) { return true; }

bool WndGfxImpl::setSurfaceId(unsigned long windowId, unsigned long surfaceId)
{
    AbstractgfxSurface* surface = m_surfaces.find(surfaceId);
    AbstractWindow* window = m_windows.find(windowId);
    // Both must exist, as the surface keeps a pointer to the window; discardWindow clears it when
    // the window goes.
    if (surface == nullptr || window == nullptr)
        return false;
    return surface->setWindow(window);
}

bool WndGfxImpl::setDesktopAttributes(unsigned long windowId, unsigned short flags, unsigned long maskId,
                                      unsigned long imageId, unsigned int titleLength, wchar_t* title,
                                      DCWindowState state, unsigned int rectCount, DCRect* rects)
{
    AbstractWindow* window = m_windows.find(windowId);
    if (window == nullptr)
        return false;
    // A zero length keeps the old title rather than clearing it.
    if ((flags & TitleFlag) != 0 && titleLength > 0 && title != nullptr)
        window->setTitle(title);
    if ((flags & IconFlag) != 0) {
        AbstractgfxSurface* image = nullptr;
        AbstractgfxSurface* mask = nullptr;
        // If either id is 0, setIcon gets two nulls. With both given, both must be known;
        // otherwise the request ends here, with the title already set but state and region not
        // applied.
        if (maskId != 0 && imageId != 0) {
            image = m_surfaces.find(imageId);
            mask = m_surfaces.find(maskId);
            if (image == nullptr || mask == nullptr)
                return false;
        }
        window->setIcon(image, mask);
    }
    if ((flags & StateFlag) != 0)
        window->setState(state);
    if ((flags & RegionFlag) != 0)
        window->setRegion(rectCount, rects);
    return true;
}

bool WndGfxImpl::updateSystemMenu(unsigned long windowId, unsigned int operation, tagMENUITEMINFOW* item,
                                  const unsigned long* values)
{
    // A dynamic_cast of null gives null, so an unknown window and one without a system menu fail
    // the same test.
    auto* menu = dynamic_cast<DCSystemMenu*>(m_windows.find(windowId));
    if (menu == nullptr || values == nullptr)
        return false;
    // Two values are read for every operation, and operations 7 and 8 read four, so the caller's
    // array must be that long.
    const auto first = static_cast<unsigned int>(values[0]);
    const auto second = static_cast<unsigned int>(values[1]);
    switch (operation) {
    case 3:
        menu->DCSetMenuDefaultItem(first, second);
        return true;
    case 4:
        menu->DCEnableMenuItem(first, second);
        return true;
    case 5:
        menu->DCRemoveMenuItem(translateMenuId(first), second);
        return true;
    case 9:
        menu->DCDeleteMenuItem(translateMenuId(first), second);
        return true;
    case 11:
        menu->DCCheckMenuItem(first, second);
        return true;
    case 7:
    case 8:
        if (item == nullptr)
            return false;
        // The pictures are set only as a pair: if one surface is unknown, the item keeps both
        // fields as they came. The item only borrows the surfaces, which m_surfaces goes on
        // owning.
        if (values[2] != 0 || values[3] != 0) {
            AbstractgfxSurface* unchecked = m_surfaces.find(values[2]);
            AbstractgfxSurface* checked = m_surfaces.find(values[3]);
            if (unchecked != nullptr && checked != nullptr) {
                item->hbmpUnchecked = unchecked;
                item->hbmpChecked = checked;
            }
        }
        // Changes the caller's item in place. Translating it a second time would do no harm, as no
        // client id in the table is also a host id.
        item->wID = translateMenuId(item->wID);
        if (operation == 7)
            menu->DCInsertMenuItem(first, second != 0, item);
        else
            menu->DCSetMenuItemInfo(first, second != 0, item);
        return true;
    default:
        return false;
    }
}

// Needs an exact match: 0xF060 becomes 0xFFFE, while an id that is not listed, such as 0x10, comes
// back unchanged.
unsigned int WndGfxImpl::translateMenuId(unsigned int id)
{
    static constexpr struct {
        unsigned int host;
        unsigned int client;
    } commands[] = {
        {0xF000, 0xFFFB}, {0xF010, 0xFFFA}, {0xF020, 0xFFFC}, {0xF030, 0xFFFD}, {0xF060, 0xFFFE}, {0xF120, 0xFFF9},
    };
    for (const auto& command : commands)
        if (command.host == id)
            return command.client;
    return id;
}

bool WndGfxImpl::createCaret(unsigned long id, unsigned long windowId, long left, long top, long right, long bottom,
                             long x, long y)
{
    AbstractWindow* window = nullptr;
    // Window id 0 makes a caret without a window, but a nonzero id must be known.
    if (windowId != 0 && (window = m_windows.find(windowId)) == nullptr)
        return false;
    std::unique_ptr<AbstractDCCaret> caret(CreateDCCaret());
    if (!caret || !caret->createCaret(window, static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                                      static_cast<int>(bottom), static_cast<int>(x), static_cast<int>(y), m_sessionId))
        return false;
    // The old caret of this id goes only once the new one has been made, so a failed creation
    // leaves it in place.
    destroyCaret(id);
    return m_carets.add(id, std::move(caret));
}

// take hands the ownership to a temporary, which deletes the caret at the end of the expression.
bool WndGfxImpl::destroyCaret(unsigned long id) { return m_carets.take(id) != nullptr; }

bool WndGfxImpl::setCaretPosition(unsigned long id, long x, long y)
{
    AbstractDCCaret* caret = m_carets.find(id);
    if (caret == nullptr)
        return false;
    caret->setPosition(static_cast<int>(x), static_cast<int>(y));
    return true;
}

bool WndGfxImpl::setCaretVisible(unsigned long id, bool visible)
{
    AbstractDCCaret* caret = m_carets.find(id);
    if (caret == nullptr)
        return false;
    if (caret->setVisible(visible))
        return true;
    // A caret that cannot change its visibility is deleted, so the pointer is invalid from here
    // and later requests for this id return false.
    destroyCaret(id);
    return false;
}

bool WndGfxImpl::createCursor(unsigned long id, unsigned long surfaceId, unsigned long maskId, short hotX, short hotY,
                              DCStandardCursorId kind)
{
    AbstractgfxSurface* surface = nullptr;
    AbstractgfxSurface* mask = nullptr;
    // Other kinds ignore both ids and pass nulls to the manager. Here the surface is required,
    // while the mask may be left out with id 0.
    if (kind == DCCursor::FromSurfaces) {
        surface = m_surfaces.find(surfaceId);
        if (surface == nullptr)
            return false;
        if (maskId != 0 && (mask = m_surfaces.find(maskId)) == nullptr)
            return false;
    }
    DCCursorManager* manager = cursors();
    if (manager == nullptr)
        return false;
    // The cursor's picture is made from its surface.
    const unsigned long long bytes =
        surface != nullptr ? DCPixelBudget::pixelBytes(surface->getWidth(), surface->getHeight()) : 0;
    // Checked before the cursor is made, so that the exception leaves nothing half done, and
    // recorded only after success. A cursor without a surface counts 0 bytes, which also replaces
    // the share of an earlier cursor with this id.
    admitPixels(DCPixelBudget::Kind::Cursor, id, bytes);
    if (!manager->createCursor(id, surface, mask, hotX, hotY, kind))
        return false;
    holdPixels(DCPixelBudget::Kind::Cursor, id, bytes);
    return true;
}

bool WndGfxImpl::destroyCursor(unsigned long id)
{
    DCCursorManager* manager = cursors();
    if (manager == nullptr || !manager->destroyCursor(id))
        return false;
    // Holding 0 bytes gives the share back, once the manager has really destroyed the cursor.
    holdPixels(DCPixelBudget::Kind::Cursor, id, 0);
    return true;
}

bool WndGfxImpl::setCursor(unsigned long id)
{
    DCCursorManager* manager = cursors();
    return manager != nullptr && manager->setCursor(id);
}

// The cursor id is not used: the position goes to the session's manager whichever cursor is named.
bool WndGfxImpl::setCursorPos(unsigned long, long x, long y)
{
    DCCursorManager* manager = cursors();
    return manager != nullptr && manager->setCursorPos(x, y);
}

bool WndGfxImpl::showCursor(bool show, bool absolute)
{
    DCCursorManager* manager = cursors();
    return manager != nullptr && manager->showCursor(show, absolute);
}

bool WndGfxImpl::clipCursor(DCRect* rect)
{
    DCCursorManager* manager = cursors();
    return manager != nullptr && manager->setClipCursor(rect);
}

bool WndGfxImpl::getClipCursor(DCRect* rect)
{
    DCCursorManager* manager = cursors();
    return manager != nullptr && manager->getClipCursor(rect);
}

bool WndGfxImpl::messageBeep() { return m_beeper.beep(); }
