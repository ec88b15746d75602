#pragma once
// The state of one display session that outlives single requests: the host's current object
// ids, the histories of the compact codes and colours, the object model, the backing store and
// keyboard, the monitors, the scaling state, the box of drawing not yet shown and small pieces
// of input state. Reached by session id through GlobalData, and by the rasteriser as its
// IRIPSession; main thread only.

#include <pthread.h>

#include <memory>

#include "dc/DCColorHistory.h"
#include "dc/DCCurObjectRecord.h"
#include "dc/DCPixelBudget.h"
#include "dc/DCProcessingData.h"
#include "dc/DCTypes.h"
#include "dc/DisplayBounds.h"
#include "dc/RIP/RIPSession.h"
#include "dc/requests/CoordContext.h"
#include "jutl/ObjectMap.h"

class AbstractDCKeyboard;
class AbstractDCObjectModel;
class AbstractgfxBackingStore;
class AbstractgfxSurface;
class DisplayClient;
class IMonitorChangeListener;

using DCCurObjectMap = TObjectMap<pthread_t, DCCurObjectRecord*>;

// Indexes of the current-object ids.
enum DCCurObject { DCCurColorMap = 0, DCCurGraphics = 1, DCCurSurface = 2, DCCurWindow = 3 };

// Kept for the input handlers' pointer-move compression; nothing in the display reads it.
struct DCMouseMoveTimer {
    unsigned char data[48] = {};
};

class SessionData : public IRIPSession {
public:
    explicit SessionData(unsigned int sessionId);
    // Everything the state owns is freed by cleanup, which runs before a state is deleted.
    ~SessionData() override;
    SessionData(const SessionData&) = delete;
    SessionData& operator=(const SessionData&) = delete;

    // Makes the keyboard; in loose-window mode takes the monitors; takes the mouse-move
    // compression option of the session.
    void init();
    // Frees the object model, the backing store, the keyboard, the current-object records and the
    // top-level surface, and sets the reference count to 0.
    void cleanup();

    void addRef() { ++m_refCount; }
    // The release that brings the count from 1 to 0 removes the state from the registry, which
    // cleans it up and deletes it: the state must not be used after that.
    void removeRef();
    int getRefCount() const { return m_refCount; }

    unsigned int getSessionId() const { return m_sessionId; }
    unsigned long* getCurObjects() { return m_curObjects; }
    _CoordContext* getPointContext() { return &m_points; }
    _CoordContext* getSizeContext() { return &m_sizes; }
    DCColorHistory& getForegroundHistory() { return m_foreground; }
    DCColorHistory& getBackgroundHistory() { return m_background; }
    void pushForegroundColor(unsigned int color) { m_foreground.push(color); }
    void pushBackgroundColor(unsigned int color) { m_background.push(color); }
    // Point, size and both colour histories back to their initial state.
    void resetHistories();

    // The object model; the state owns it from here on (a model set before is deleted).
    void setGraphics(AbstractDCObjectModel* model);
    AbstractDCObjectModel* getGraphics() const { return m_graphics.get(); }

    // The display component that started the session, and the receiver of its monitor reports
    // (the same component); neither is owned.
    void setDisplayComponent(DisplayClient* component) { m_displayComponent = component; }
    DisplayClient* getDisplayComponent() const { return m_displayComponent; }
    void setMonitorListener(IMonitorChangeListener* listener) { m_monitorListener = listener; }
    IMonitorChangeListener* getMonitorListener() const { return m_monitorListener; }

    // The session's screen surface; owned from here on.
    void setTopLevelSurface(AbstractgfxSurface* surface);
    AbstractgfxSurface* getTopLevelSurface() const override { return m_topLevelSurface.get(); }

    // Sizes the session from its screen rectangle (width right - left + 1, height bottom - top
    // + 1), makes the backing store when there is none and (re)creates its buffer.
    // Neither changes the buffer when the session's pixel budget cannot hold the new one.
    void createBackingStore(unsigned int sessionId);
    void recreateBackingStore(unsigned int width, unsigned int height);
    // A backing store made elsewhere, owned from here on (one set before is deleted).
    void setBackingStore(AbstractgfxBackingStore* store);
    AbstractgfxBackingStore* getBackingStore() const override { return m_backingStore.get(); }
    AbstractDCKeyboard* getKeyboard() const { return m_keyboard.get(); }

    long getEventSource() const { return m_eventSource; }
    void setEventSource(long source) { m_eventSource = source; }
    long getWpcingSource() const { return m_wpcingSource; }
    void setWpcingSource(long source) { m_wpcingSource = source; }
    bool getCompression() const { return m_compression; }
    void setCompression(bool on) { m_compression = on; }
    DCCurObjectMap* getCurObjectMap() { return m_curObjectMap.get(); }
    // The host-made pixel memory of the session.
    DCPixelBudget& getPixelBudget() { return m_pixelBudget; }
    bool hasDesktopVisibleChanged() const { return m_desktopVisibleChanged; }
    void setDesktopVisibleChanged(bool changed) { m_desktopVisibleChanged = changed; }
    DCMouseMoveTimer* getMouseMoveTimer() { return &m_mouseMoveTimer; }
    bool isShadowed() const { return m_shadowed; }
    void setShadowed(bool shadowed) { m_shadowed = shadowed; }
    bool isMouseMoveCompression() const { return m_mouseMoveCompression; }
    void setMouseMoveCompression(bool on) { m_mouseMoveCompression = on; }
    DCProcessingData* getProcessingData() { return &m_processingData; }
    bool IsServerSideKeyMapping() const { return m_serverSideKeyMapping; }
    void SetServerSideKeyMapping(bool on) { m_serverSideKeyMapping = on; }
    bool IsScaleOnResize() const { return m_scaleOnResize; }
    void SetScaleOnResize(bool on) { m_scaleOnResize = on; }
    bool bIsScale() const { return m_scale; }
    int getKeymod() const { return m_keymod; }
    void addKeymod(DCKeymod mod) { m_keymod |= mod; }
    void removeKeymod(DCKeymod mod) { m_keymod &= ~mod; }

    // The tick count recorded for a display component; 0 for one without a stamp.
    void setTimeStamp(DisplayClient* component);
    unsigned int getTimeStamp(DisplayClient* component);

    // Monitors of a loose-window session (count 0 otherwise).
    unsigned int getMonitorCount() const { return m_monitors.count; }
    const DCRect* getMonitorBounds() const { return m_monitors.bounds.data(); }
    const DCRect* getWorkAreas() const { return m_monitors.workAreas.data(); }
    // After a change of the system's screens: takes the monitors again and, when count or
    // bounds changed, recomputes the window rectangle, resizes the backing store and reports them.
    void updateMonitors();

    // Scaling. The session size is what the host draws at; CalcScale fits it into the session
    // rectangle keeping the aspect ratio, centred.
    void getSessionSize(unsigned int* width, unsigned int* height) const;
    // Refuses (changing nothing) a size that no backing store can have, and throws
    // std::length_error (changing nothing) for one that the session's pixel budget cannot hold.
    void setIsScale(bool scale, unsigned int width, unsigned int height);
    bool SwitchToScale();
    void CalcScale();
    void ScaleRectToClient(DCRect* rect) const;
    void ScalePointToClient(DCPoint* point) const;
    // Resizes the backing store to the screen rectangle and returns (0, 0, width, height).
    void updateScreenResolution(DCRect* rect);
    // x offset, y offset, scaled width, scaled height.
    const unsigned int* getScaledPlacement() const { return m_scaled; }

    // The union of what was drawn and not yet shown (right and bottom exclusive).
    void AddInvalidRect(const DCRect* rect) override;
    // Shows the drawing when the box is not empty, then empties the box.
    void ProcessInvalidRect();
    DCRect getInvalidBox() const { return m_invalid; }
    void ForceRedraw() {}
    static bool CheckScreenSizeForChange() { return false; }

    bool IsMovingWindow() const { return m_movingWindow; }
    void setMovingWindow(const DCRect* rect);
    void getMovingWindowRect(DCRect* rect) const { *rect = m_movingWindowRect; }
    void resetMovingWindow() { m_movingWindow = false; }

    // The session's virtual desktop: origin, and width and height (right - left, bottom - top).
    long GetVirtualDesktopOrgX() const override;
    long GetVirtualDesktopOrgY() const override;
    long getWidth() const override;
    long getHeight() const override;
    bool isLooseWindows() const override;
    DCCaretMap* getCaretMap() const override;
    AbstractDCObjectModel* getObjectModel() const override { return m_graphics.get(); }
    void getRootWinScreenRect(DCRect* rect) const override;
    long getDisplayHeight() const override;

    DCPoint getLastMousePosSentToHost() const { return m_lastMousePos; }
    void setLastMousePosSentToHost(int x, int y) { m_lastMousePos = DCPoint{x, y}; }

private:
    // (Re)creates the backing store's buffer within the session's pixel budget.
    void sizeBackingStore(unsigned int sessionId, unsigned int width, unsigned int height);
    DCRect screenRect() const;

    unsigned long m_curObjects[4] = {0, 0, 0, 0};
    _CoordContext m_points;
    _CoordContext m_sizes;
    DCColorHistory m_foreground;
    DCColorHistory m_background;
    DCMonitors m_monitors;
    unsigned int m_sessionId;
    long m_wpcingSource = 0;
    long m_eventSource = 0;
    int m_refCount = 0;
    bool m_desktopVisibleChanged = false;
    bool m_compression = false;
    std::unique_ptr<DCCurObjectMap> m_curObjectMap;
    std::unique_ptr<TObjectMap<unsigned long, unsigned long long>> m_timeStamps;
    std::unique_ptr<AbstractDCObjectModel> m_graphics;
    DisplayClient* m_displayComponent = nullptr;
    IMonitorChangeListener* m_monitorListener = nullptr;
    std::unique_ptr<AbstractgfxBackingStore> m_backingStore;
    DCPixelBudget m_pixelBudget;
    std::unique_ptr<AbstractDCKeyboard> m_keyboard;
    DCMouseMoveTimer m_mouseMoveTimer;
    bool m_shadowed = false;
    bool m_mouseMoveCompression = true;
    DCProcessingData m_processingData;
    bool m_scale = false;
    bool m_scaleOnResize = true;
    long m_sessionRect[4] = {0, 0, 0, 0};
    unsigned int m_sessionSize[2] = {0, 0};
    unsigned int m_scaled[4] = {0, 0, 0, 0};
    DCRect m_invalid{32000, 32000, 0, 0};
    bool m_serverSideKeyMapping = false;
    bool m_movingWindow = false;
    DCRect m_movingWindowRect;
    std::unique_ptr<AbstractgfxSurface> m_topLevelSurface;
    DCPoint m_lastMousePos{32000, 32000};
    int m_keymod = 0;
};
