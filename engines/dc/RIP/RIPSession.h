#pragma once
// What the rasteriser needs of the display session that a window or screen surface belongs to:
// the backing store they draw into, where the virtual desktop lies in it, and where drawn areas
// are reported. The session registry installs the directory that finds a session by id; the
// rasteriser knows sessions through this interface only.

#include "dc/DCTypes.h"

class AbstractgfxBackingStore;

class IRIPSession {
public:
    virtual ~IRIPSession() = default;

    // The session's backing store, not owned; null when it has none.
    virtual AbstractgfxBackingStore* getBackingStore() const = 0;
    // The virtual desktop: its origin, which lands at (0, 0) of the store, and its width and height.
    virtual long GetVirtualDesktopOrgX() const = 0;
    virtual long GetVirtualDesktopOrgY() const = 0;
    virtual long getWidth() const = 0;
    virtual long getHeight() const = 0;
    // Whether every window is shown on its own (window surfaces then tell their window what was
    // drawn instead of the session).
    virtual bool isLooseWindows() const = 0;
    // Adds a drawn area of the desktop, right and bottom exclusive, to what is shown next.
    virtual void AddInvalidRect(const DCRect* rect) = 0;
};

class IRIPSessionDirectory {
public:
    virtual ~IRIPSessionDirectory() = default;
    // The session of an id, or null; not owned, valid until the session ends.
    virtual IRIPSession* findRIPSession(unsigned int sessionId) = 0;
};

// Installs the directory (null removes it) and returns the one it replaced; not owned.
IRIPSessionDirectory* SetRIPSessionDirectory(IRIPSessionDirectory* directory);
// The installed directory's answer; null without a directory.
IRIPSession* FindRIPSession(unsigned int sessionId);
