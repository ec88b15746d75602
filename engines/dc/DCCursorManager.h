#pragma once
// The cursors of one session: the host's cursors by id, the current cursor and the show count
// (visible while it is 0 or more). One manager per session, kept in a process-wide map. Main
// thread only; the maps have their own locks.

#include <memory>

#include "dc/DCCursor.h"
#include "dc/DCTypes.h"
#include "jutl/ObjectMap.h"

class DCCursorFactory;

class DCCursorManager {
public:
    // The factory is owned.
    DCCursorManager(unsigned int sessionId, DCCursorFactory* factory);
    virtual ~DCCursorManager();
    DCCursorManager(const DCCursorManager&) = delete;
    DCCursorManager& operator=(const DCCursorManager&) = delete;

    // The process-wide map of managers. initialize makes it once; shutdown deletes every manager
    // and the map. getInstance gives the session's manager, made on first request with the
    // factory of the display's kind of cursor; releaseInstance releases and deletes it (false when
    // the session has none).
    static bool initialize();
    static bool shutdown();
    static DCCursorManager* getInstance(unsigned int sessionId);
    static bool releaseInstance(unsigned int sessionId);

    // Id 0 is refused. The new cursor takes the place of one stored under the id before; that one
    // is destroyed at once, or, while it is current, once another cursor is current.
    virtual bool createCursor(unsigned long id, AbstractgfxSurface* first, AbstractgfxSurface* second, short hotX,
                              short hotY, DCStandardCursorId kind);
    virtual bool destroyCursor(unsigned long id);
    // The client neither confines nor moves the pointer: false.
    virtual bool getClipCursor(DCRect* rect);
    virtual bool isCurrentCursor(unsigned long id);
    // Destroys the host's cursors; the default and hidden cursors stay, the next show or hide sets
    // the count outright.
    virtual bool reset();
    virtual bool setClipCursor(DCRect* rect);
    // Id 0 selects the hidden cursor; an unknown id the default one. While the count is below 0
    // the cursor only becomes current.
    virtual bool setCursor(unsigned long id);
    virtual bool setCursorPos(long x, long y);
    // Absolute (or the first call): show sets the count to 0, hide to -1. Relative: one up or
    // down; the screen changes only when the count reaches 0 or goes below it.
    virtual bool showCursor(bool show, bool absolute);
    virtual bool setDefaultCursor();
    // Destroys every cursor; the manager is empty afterwards.
    virtual bool release();

    // Id 0 gives the hidden cursor; an unknown id gives null and records the failed lookup.
    DCCursor* lookupCursor(unsigned long id);
    // The invisible cursor, made on first use; null when it cannot be made.
    DCCursor* getHiddenCursor();
    // Shows the cursor unless the count is below 0, and makes it current.
    bool setCursor(DCCursor* cursor);
    // Puts on screen what the count and the current cursor call for.
    bool validateCurrentCursor();

    DCCursor* getCurrentCursor() const { return m_current; }
    int getShowCount() const { return m_showCount; }

private:
    // A standard cursor of the kind, or null.
    DCCursor* makeCursor(DCStandardCursorId kind);
    void makeCurrent(DCCursor* cursor);
    // Moves the default cursor in when the cursor was current, clears the references to it, and
    // has the factory destroy it.
    void destroyCursorObject(DCCursor* cursor);
    void destroyMapCursors();

    static TObjectMap<unsigned long, DCCursorManager*>* m_cursorManagerMap;

    DCCursor* m_current = nullptr;
    int m_showCount = 0;
    TObjectMap<unsigned long, DCCursor*> m_cursors;
    DCCursor* m_default = nullptr;
    DCCursor* m_hidden = nullptr;
    // A cursor replaced under its id while it was current, kept until another one is.
    DCCursor* m_replaced = nullptr;
    unsigned int m_sessionId;
    DCCursorFactory* m_factory;
    std::unique_ptr<DCCursorFactory> m_ownFactory;
    bool m_countInitialised = false;
};
