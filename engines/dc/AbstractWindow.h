#pragma once
// A host window as the display objects see it. The software base and the SDL windows implement
// it; the surface bound to a window draws into the session's backing store at its bounds.

#include "dc/DCTypes.h"

class AbstractgfxSurface;

class AbstractWindow {
public:
    virtual ~AbstractWindow() = default;

    virtual bool init(unsigned int sessionId) = 0;
    virtual bool changeOwnership(AbstractWindow*) { return true; }
    virtual bool setWindowLong(int, long) { return true; }
    virtual bool create(int id, AbstractWindow* owner, long applicationId, long style, long flags) = 0;
    virtual bool setBounds(long x, long y, long width, long height) = 0;
    virtual bool setStackOrder(AbstractWindow* after, short order, bool flag, bool internal) = 0;
    virtual bool setVisible(bool visible, bool second) = 0;
    virtual bool activate(bool active) = 0;
    virtual bool setState(int state) = 0;
    virtual bool setTitle(wchar_t* title) = 0;
    virtual bool setIcon(AbstractgfxSurface* image, AbstractgfxSurface* mask) = 0;
    virtual bool setRegion(unsigned int count, DCRect* rects) = 0;
    virtual void verifyVisible() = 0;
    virtual void doneMovingWindow() = 0;
    virtual void windowRemovedFromServer() = 0;
    virtual void invalidate(int left, int top, int right, int bottom) = 0;
    virtual void validate() = 0;

    // The bounds last given to setBounds, read as x, y, width and height.
    virtual int getX() const = 0;
    virtual int getY() const = 0;
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;

    // The surface whose setWindow named this window (null when none or unbound).
    virtual void setDrawingSurface(AbstractgfxSurface* surface) = 0;
    virtual AbstractgfxSurface* getDrawingSurface() const = 0;
};
