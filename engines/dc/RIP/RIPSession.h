#pragma once
// What the rasteriser needs of the display session that a window or screen surface belongs to:
// the backing store they draw into, where the virtual desktop lies in it, where drawn areas are
// reported, and for the graphics contexts the screen surface, the carets and the root window. The session registry installs the directory that finds a session by id; the
// rasteriser knows sessions through this interface only.

#include "dc/AbstractDCObjectModel.h"
#include "dc/DCTypes.h"

class AbstractgfxBackingStore;
class AbstractgfxSurface;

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
    // The session's screen surface, not owned; null before there is one.
    virtual AbstractgfxSurface* getTopLevelSurface() const = 0;
    // The carets of the session's object model, which drawing hides; null without a model.
    virtual DCCaretMap* getCaretMap() const = 0;
    // The session's object model, not owned; null before there is one.
    virtual AbstractDCObjectModel* getObjectModel() const = 0;
    // The root window's screen rectangle (right and bottom exclusive); untouched without one.
    virtual void getRootWinScreenRect(DCRect* rect) const = 0;
    // The height of the first display; 0 when it cannot be had.
    virtual long getDisplayHeight() const = 0;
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
