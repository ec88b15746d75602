#pragma once
// Process-wide registry of the display sessions: session id -> SessionData. A counted
// singleton; the release of its last reference cleans up and deletes every session's state.
// While it exists it is the rasteriser's directory of sessions.

#include "dc/RIP/RIPSession.h"
#include "jutl/ObjectMap.h"

class SessionData;

class GlobalData : public IRIPSessionDirectory {
public:
    // The singleton, made on first use.
    static GlobalData* getGlobalData();
    // The singleton when it exists, without making it.
    static GlobalData* findGlobalData() { return m_globalData; }

    // Add or drop one reference; null does nothing (addRef false, release true). addRef tells
    // whether the count was not negative before; release whether it is not negative after. The
    // release that brings the count to 0 destroys the singleton with every session's state.
    static bool addRef(GlobalData* data);
    static bool release(GlobalData* data);

    // The state of a session, made (and initialised) when there is none.
    SessionData* getSessionData(unsigned int sessionId);
    bool checkSessionData(unsigned int sessionId);
    // The registered state, or null; makes nothing.
    SessionData* findSessionData(unsigned int sessionId);
    IRIPSession* findRIPSession(unsigned int sessionId) override;
    // Cleans up and deletes the state; false when there was none.
    bool removeSessionData(unsigned int sessionId);

    bool HandlesOverlapBlt() const { return m_overlapBlt; }
    void CheckForOverlapBltHandling() { m_overlapBlt = true; }

    GlobalData(const GlobalData&) = delete;
    GlobalData& operator=(const GlobalData&) = delete;

private:
    GlobalData();
    ~GlobalData() override;

    static GlobalData* m_globalData;

    bool m_overlapBlt = false;
    int m_refCount = 0;
    TObjectMap<unsigned long, SessionData*> m_sessions;
};
