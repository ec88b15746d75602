/*
 * Keeps one SessionData per session id in a map that owns them: getSessionData fills it,
 * removeSessionData and the destructor empty it. Getting the singleton takes no reference, so
 * callers pair addRef with release themselves. The constructor registers the object as the
 * rasteriser's directory, whose lookups arrive through findRIPSession.
 */
#include "dc/GlobalData.h"

#include "dc/SessionData.h"

GlobalData* GlobalData::m_globalData = nullptr;

GlobalData::GlobalData() : m_sessions(2) { SetRIPSessionDirectory(this); }

GlobalData::~GlobalData()
{
    SetRIPSessionDirectory(nullptr);
    TObjectMap<unsigned long, SessionData*>::IdIterator ids(&m_sessions);
    unsigned long id;
    while (ids.next(&id))
        removeSessionData(static_cast<unsigned int>(id));
}

GlobalData* GlobalData::getGlobalData()
{
    if (m_globalData == nullptr)
        m_globalData = new GlobalData();
    return m_globalData;
}

bool GlobalData::addRef(GlobalData* data)
{
    if (data == nullptr)
        return false;
    return data->m_refCount++ >= 0;
}

bool GlobalData::release(GlobalData* data)
{
    if (data == nullptr)
        return true;
    // The count starts at 0, so a release without an addRef gives -1: it returns false and deletes
    // nothing.
    const int count = --data->m_refCount;
    if (count == 0) {
        if (m_globalData == data)
            m_globalData = nullptr;
        delete data;
    }
    return count >= 0;
}

SessionData* GlobalData::getSessionData(unsigned int sessionId)
{
    SessionData* state = findSessionData(sessionId);
    if (state != nullptr)
        return state;
    auto made = std::make_unique<SessionData>(sessionId);
    // Registered before init, so a lookup by this id during init finds the state; if the add
    // fails, made deletes it.
    if (!m_sessions.add(sessionId, made.get()))
        return nullptr;
    state = made.release();
    state->init();
    return state;
}

bool GlobalData::checkSessionData(unsigned int sessionId) { return m_sessions.lookup(sessionId); }

SessionData* GlobalData::findSessionData(unsigned int sessionId)
{
    SessionData* state = nullptr;
    m_sessions.lookup(sessionId, &state);
    return state;
}

IRIPSession* GlobalData::findRIPSession(unsigned int sessionId) { return findSessionData(sessionId); }

bool GlobalData::removeSessionData(unsigned int sessionId)
{
    SessionData* state = nullptr;
    if (!m_sessions.remove(sessionId, &state))
        return false;
    state->cleanup();
    delete state;
    return true;
}
