/*
 * Tracks which cursor a session shows, from the host's cursors by id, two standard cursors made on
 * demand and a show count. A request resolves its id through lookupCursor, puts the cursor on
 * screen only while the count is 0 or more, then records it through makeCurrent. showCursor swaps
 * between the current and the hidden cursor as the count crosses between -1 and 0. Cursors are
 * made and destroyed through the factory, and a cursor stops being m_current before it is
 * destroyed.
 */
#include "dc/DCCursorManager.h"

#include <limits>

#include "cs/component/CS_ProgramMonitor.h"
#include "dc/DCCursorFactory.h"
#include "dc/DCObjectFactory.h"

namespace {

constexpr unsigned int LookupFailedFlags = 0x40000010;
constexpr long CursorModule = 0x80000100;

} // namespace

TObjectMap<unsigned long, DCCursorManager*>* DCCursorManager::m_cursorManagerMap = nullptr;

DCCursorManager::DCCursorManager(unsigned int sessionId, DCCursorFactory* factory)
    : m_sessionId(sessionId), m_factory(factory), m_ownFactory(factory)
{
}

// m_ownFactory is destroyed after this body, so release can still use the factory; after an
// earlier release it finds nothing left.
DCCursorManager::~DCCursorManager() { release(); }

bool DCCursorManager::initialize()
{
    if (m_cursorManagerMap == nullptr)
        m_cursorManagerMap = new TObjectMap<unsigned long, DCCursorManager*>(20);
    return true;
}

bool DCCursorManager::shutdown()
{
    if (m_cursorManagerMap == nullptr)
        return true;
    // releaseInstance removes entries while this walk is running, so the iterator has to tolerate
    // removals.
    TObjectMap<unsigned long, DCCursorManager*>::IdIterator ids(m_cursorManagerMap);
    unsigned long id;
    while (ids.next(&id))
        releaseInstance(static_cast<unsigned int>(id));
    delete m_cursorManagerMap;
    m_cursorManagerMap = nullptr;
    return true;
}

DCCursorManager* DCCursorManager::getInstance(unsigned int sessionId)
{
    initialize();
    DCCursorManager* manager = nullptr;
    if (m_cursorManagerMap->lookup(sessionId, &manager))
        return manager;
    // Until add succeeds the unique_ptr owns the manager and deletes it on failure; afterwards the
    // map's entry does.
    auto made = std::make_unique<DCCursorManager>(sessionId, CreateDCCursorFactory());
    if (!m_cursorManagerMap->add(sessionId, made.get()))
        return nullptr;
    return made.release();
}

bool DCCursorManager::releaseInstance(unsigned int sessionId)
{
    DCCursorManager* manager = nullptr;
    if (m_cursorManagerMap == nullptr || !m_cursorManagerMap->remove(sessionId, &manager))
        return false;
    // Called before the delete so that a subclass's override of release runs; the destructor's own
    // call reaches only this class's version.
    manager->release();
    delete manager;
    return true;
}

DCCursor* DCCursorManager::makeCursor(DCStandardCursorId kind)
{
    DCCursor* cursor = m_factory != nullptr ? m_factory->createCursor(m_sessionId) : nullptr;
    if (cursor != nullptr && !cursor->initialize(nullptr, nullptr, 0, 0, kind)) {
        m_factory->destroyCursor(cursor);
        cursor = nullptr;
    }
    return cursor;
}

DCCursor* DCCursorManager::getHiddenCursor()
{
    // A failed attempt leaves m_hidden null, so the next call tries again.
    if (m_hidden == nullptr)
        m_hidden = makeCursor(DCCursor::Invisible);
    return m_hidden;
}

DCCursor* DCCursorManager::lookupCursor(unsigned long id)
{
    if (id == 0)
        return getHiddenCursor();
    DCCursor* cursor = nullptr;
    if (m_cursors.lookup(id, &cursor))
        return cursor;
    CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
    if (!monitor.isNull()) {
        monitor->recordSituation(LookupFailedFlags, CursorModule, L"Failed to lookup cursor %d in session %d",
                                 static_cast<int>(id), static_cast<int>(m_sessionId));
        monitor->respondToSituation(true);
    }
    return nullptr;
}

void DCCursorManager::makeCurrent(DCCursor* cursor)
{
    m_current = cursor;
    // Callers try to show the new cursor before this, so the replaced one is no longer needed;
    // selecting the replaced cursor itself again keeps it alive.
    if (m_replaced != nullptr && m_replaced != cursor) {
        m_factory->destroyCursor(m_replaced);
        m_replaced = nullptr;
    }
}

bool DCCursorManager::createCursor(unsigned long id, AbstractgfxSurface* first, AbstractgfxSurface* second,
                                   short hotX, short hotY, DCStandardCursorId kind)
{
    if (id == 0 || m_factory == nullptr)
        return false;
    DCCursor* cursor = m_factory->createCursor(m_sessionId);
    if (cursor == nullptr)
        return false;
    if (!cursor->initialize(first, second, hotX, hotY, kind)) {
        m_factory->destroyCursor(cursor);
        return false;
    }
    // Fetched before add, because afterwards the id leads to the new cursor.
    DCCursor* old = nullptr;
    m_cursors.lookup(id, &old);
    if (!m_cursors.add(id, cursor)) {
        m_factory->destroyCursor(cursor);
        return false;
    }
    // One slot is enough: if current cursor A is replaced by B, A waits in m_replaced; replacing B
    // by C destroys B at once, since A is still the current one.
    if (old == m_current && old != nullptr)
        m_replaced = old;
    else if (old != nullptr)
        m_factory->destroyCursor(old);
    return true;
}

void DCCursorManager::destroyCursorObject(DCCursor* cursor)
{
    // The default takes over before the cursor is destroyed. When the default is itself the one
    // going, or cannot be shown, m_current becomes null instead of dangling.
    if (cursor == m_current) {
        if (cursor == m_default || !setDefaultCursor())
            m_current = nullptr;
    }
    if (cursor == m_hidden)
        m_hidden = nullptr;
    if (cursor == m_default)
        m_default = nullptr;
    m_factory->destroyCursor(cursor);
}

void DCCursorManager::destroyMapCursors()
{
    TObjectMap<unsigned long, DCCursor*>::IdIterator ids(&m_cursors);
    unsigned long id;
    while (ids.next(&id)) {
        DCCursor* cursor = nullptr;
        if (m_cursors.remove(id, &cursor))
            destroyCursorObject(cursor);
    }
}

bool DCCursorManager::destroyCursor(unsigned long id)
{
    DCCursor* cursor = nullptr;
    if (!m_cursors.remove(id, &cursor))
        return false;
    destroyCursorObject(cursor);
    return true;
}

bool DCCursorManager::getClipCursor(DCRect*) { return false; }
bool DCCursorManager::setClipCursor(DCRect*) { return false; }
bool DCCursorManager::setCursorPos(long, long) { return false; }

bool DCCursorManager::isCurrentCursor(unsigned long id)
{
    DCCursor* cursor = lookupCursor(id);
    return cursor != nullptr && cursor->isCurrentCursor();
}

bool DCCursorManager::reset()
{
    // Only the flag is cleared: a count of -2 stays in force for setCursor until the next
    // showCursor call replaces it.
    m_countInitialised = false;
    destroyMapCursors();
    return true;
}

bool DCCursorManager::release()
{
    // Cleared first so that destroyCursorObject does not bring in a default cursor during
    // teardown.
    m_current = nullptr;
    destroyMapCursors();
    for (DCCursor** owned : {&m_hidden, &m_default, &m_replaced}) {
        if (*owned != nullptr && m_factory != nullptr)
            m_factory->destroyCursor(*owned);
        *owned = nullptr;
    }
    return true;
}

bool DCCursorManager::setCursor(unsigned long id)
{
    DCCursor* cursor = lookupCursor(id);
    if (cursor == nullptr)
        return setDefaultCursor();
    // A failed set leaves the previous cursor current. While the count is negative, set is skipped
    // and showCursor displays the cursor later.
    if (m_showCount >= 0 && !cursor->set())
        return false;
    makeCurrent(cursor);
    return true;
}

bool DCCursorManager::setCursor(DCCursor* cursor)
{
    if (cursor == nullptr)
        return false;
    if (m_showCount >= 0)
        cursor->set();
    makeCurrent(cursor);
    return true;
}

bool DCCursorManager::setDefaultCursor()
{
    if (m_default == nullptr)
        m_default = makeCursor(DCCursor::Arrow);
    if (m_default == nullptr)
        return false;
    if (m_showCount >= 0 && !m_default->set())
        return false;
    makeCurrent(m_default);
    return true;
}

bool DCCursorManager::showCursor(bool show, bool absolute)
{
    if (absolute || !m_countInitialised) {
        m_countInitialised = true;
        m_showCount = show ? 0 : -1;
        if (show)
            return m_current != nullptr && m_current->set();
        DCCursor* hidden = getHiddenCursor();
        return hidden != nullptr && hidden->set();
    }
    // The count saturates instead of wrapping when the host keeps counting one way.
    if (show) {
        if (m_showCount == std::numeric_limits<int>::max())
            return true;
        if (++m_showCount == 0)
            return m_current != nullptr && m_current->set();
        return true;
    }
    if (m_showCount == std::numeric_limits<int>::min())
        return true;
    // From 0, two hides give -1 and -2 and only the first sets the hidden cursor; two shows give
    // -1 and 0 and only the second restores the current one.
    if (m_showCount-- == 0) {
        DCCursor* hidden = getHiddenCursor();
        return hidden != nullptr && hidden->set();
    }
    return true;
}

bool DCCursorManager::validateCurrentCursor()
{
    if (m_current == nullptr)
        return setDefaultCursor();
    // A negative count overrides m_current, and a cursor that reports itself as already current is
    // not set again.
    DCCursor* shown = m_showCount < 0 ? getHiddenCursor() : m_current;
    if (shown == nullptr || shown->isCurrentCursor())
        return true;
    return shown->set();
}
