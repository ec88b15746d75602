#pragma once
// The software window: what the renderer keeps of a host window without any windowing system
// (bounds, visibility, region, icon, state). The SDL window derives from it and puts it on the
// screen.

#include <cstdint>
#include <memory>
#include <vector>

#include "dc/AbstractWindow.h"

class AbstractDCObjectModel;

class WindowRIP : public AbstractWindow {
public:
    WindowRIP() = default;
    WindowRIP(const WindowRIP&) = delete;
    WindowRIP& operator=(const WindowRIP&) = delete;

    // Stores the session id and fetches the session's object model.
    bool init(unsigned int sessionId) override;
    // Stores the id and the application id; style bit 0x8 asks for a system menu.
    bool create(int id, AbstractWindow* owner, long applicationId, long style, long flags) override;
    // The four values as 32-bit ints, in order (read as x, y, width and height).
    bool setBounds(long x, long y, long width, long height) override;
    bool setStackOrder(AbstractWindow*, short, bool, bool) override { return true; }
    bool setVisible(bool visible, bool second) override;
    // Makes this window the active one when it has a width and a height.
    bool activate(bool active) override;
    bool setState(int state) override;
    bool setTitle(wchar_t*) override { return true; }
    // The icon is the image made opaque where the mask's low 24 bits are 0 and transparent
    // elsewhere. Without both surfaces, or with either lacking the image's pixels, no icon.
    bool setIcon(AbstractgfxSurface* image, AbstractgfxSurface* mask) override;
    // A copy of the rectangles (none for a count of 0), then the desktop is repainted.
    bool setRegion(unsigned int count, DCRect* rects) override;
    void verifyVisible() override {}
    void doneMovingWindow() override;
    void windowRemovedFromServer() override {}
    void invalidate(int, int, int, int) override { m_redrawPending = true; }
    void validate() override { m_redrawPending = false; }

    int getX() const override { return m_bounds[0]; }
    int getY() const override { return m_bounds[1]; }
    int getWidth() const override { return m_bounds[2]; }
    int getHeight() const override { return m_bounds[3]; }
    void setDrawingSurface(AbstractgfxSurface* surface) override { m_surface = surface; }
    AbstractgfxSurface* getDrawingSurface() const override { return m_surface; }

    // The region's rectangles (null when empty), their count stored when count is not null.
    const DCRect* getRegionRects(unsigned int* count) const;
    bool isMinimized() const { return m_state == 1; }

    unsigned int getSessionId() const { return m_sessionId; }
    int getWindowId() const { return m_windowId; }
    long getApplicationId() const { return m_applicationId; }
    bool isVisible() const { return m_visible; }
    bool hasSystemMenu() const { return m_systemMenu; }
    int getState() const { return m_state; }
    bool isRedrawPending() const { return m_redrawPending; }
    AbstractWindow* getActiveWindow() const { return m_activeWindow; }
    // The icon's width x height pixels (null without an icon), and whether setIcon ran.
    const uint32_t* getIcon() const { return m_icon.empty() ? nullptr : m_icon.data(); }
    int getIconWidth() const { return m_iconWidth; }
    int getIconHeight() const { return m_iconHeight; }
    bool isIconChanged() const { return m_iconChanged; }

protected:
    void repaintDesktop();

    unsigned int m_sessionId = 0;
    int m_windowId = 0;
    int m_bounds[4] = {0, 0, 0, 0};
    AbstractgfxSurface* m_surface = nullptr;
    long m_applicationId = 0;
    bool m_showRequested = false;
    bool m_visible = false;
    std::vector<DCRect> m_region;
    AbstractDCObjectModel* m_model = nullptr;
    bool m_systemMenu = false;
    std::vector<uint32_t> m_icon;
    int m_iconWidth = 0;
    int m_iconHeight = 0;
    bool m_iconChanged = false;
    int m_state = 0;
    bool m_redrawPending = true;
    AbstractWindow* m_activeWindow = nullptr;
};
