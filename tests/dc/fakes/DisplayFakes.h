/*
 * Lets the drawing core run without a real shell, screen or object model. Tests write the inputs
 * into public fields, such as the session map and the display lists, and read back what the core
 * did from public counters and lists. The shell and display fakes work through a global hook and
 * are in force for as long as they live; the others are plain objects that a test hands over
 * itself. Methods that no result depends on do nothing or return a fixed answer.
 */
#pragma once
// Stand-ins for what the display's drawing core meets around it: the shell's root-window
// accessors, the display bounds, the backing store, the keyboard and the object model.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dc/AbstractDCCaret.h"
#include "dc/AbstractDCObjectModel.h"
#include "dc/AbstractWindow.h"
#include "dc/AbstractgfxBackingStore.h"
#include "dc/DisplayBounds.h"
#include "dc/RootWin.h"

// Session options by id; ids not listed answer as without a session. Installed while alive.
class FakeRootWindowAccess : public IRootWindowAccess {
public:
    // The defaults describe a session that is neither framed, loose nor screen-only, with its
    // backing store, mouse compression and multiple monitors on.
    struct Session {
        DCRect screen;
        bool loose = false;
        bool backingStore = true;
        bool mouseCompression = true;
        bool multiMonitors = true;
        bool framed = false;
        // Not owned: the test that creates the window also destroys it, and should clear this
        // first.
        SDL_Window* root = nullptr;
        std::wstring layoutText;
        bool screenOnly = false;
        unsigned long long embedding = 0;
        // Counts ResetRootWinWindowRect calls for this session.
        int resets = 0;
    };

    FakeRootWindowAccess();
    ~FakeRootWindowAccess() override;
    // No copies: the global hook holds the address of this one object, and a second destructor
    // would restore the former accessor again.
    FakeRootWindowAccess(const FakeRootWindowAccess&) = delete;
    FakeRootWindowAccess& operator=(const FakeRootWindowAccess&) = delete;

    // Open to the tests, which may change it at any time; the answers are read from it on each
    // call and nothing is cached.
    std::map<unsigned int, Session> sessions;
    struct RootWindowRect {
        unsigned int session;
        int x, y;
        unsigned int width, height;
    };
    // SetRootWindowRect calls in order, for listed and unlisted sessions alike.
    std::vector<RootWindowRect> rootWindowRects;

    SDL_Window* GetRootWindow(unsigned int sessionId) override;
    unsigned long long GetEmbeddingWindowHandle(unsigned int sessionId) override;
    // Leaves the caller's rectangle as it was.
    void GetRootWindowRect(DCRect*, unsigned int) override {}
    // Records the rectangle; the screen rectangle stays as set.
    void SetRootWindowRect(unsigned int sessionId, int x, int y, unsigned int width, unsigned int height) override
    {
        rootWindowRects.push_back({sessionId, x, y, width, height});
    }
    void ResetRootWinWindowRect(unsigned int sessionId) override;
    void GetRootWinScreenRect(DCRect* rect, unsigned int sessionId) override;
    // The session's layout text, cut to the 259 characters the shell's buffer holds.
    void GetKeyboardLayoutText(unsigned int sessionId, wchar_t* text) override;
    bool IsClientSideIMEEnabled(unsigned int) override { return false; }
    bool IsPlugin(unsigned int) override { return false; }
    bool IsFramed(unsigned int sessionId) override;
    bool IsLooseWindows(unsigned int sessionId) override;
    // Ignored: IsScreenOnly goes on answering from the session's field, which a test sets
    // directly.
    void SetScreenOnly(unsigned int, bool) override {}
    bool IsScreenOnly(unsigned int sessionId) override;
    bool IsBackingStore(unsigned int sessionId) override;
    bool IsMouseCompression(unsigned int sessionId) override;
    bool IsScaleOnResize(unsigned int) override { return true; }
    bool bUseMultiMonitors(unsigned int sessionId) override;

private:
    // The accessor found at construction, put back by the destructor. Not owned.
    IRootWindowAccess* m_previous;
};

// Displays with fixed bounds and usable areas; installed while alive.
class FakeDisplayBounds : public IDisplayBounds {
public:
    FakeDisplayBounds();
    ~FakeDisplayBounds() override;
    FakeDisplayBounds(const FakeDisplayBounds&) = delete;
    FakeDisplayBounds& operator=(const FakeDisplayBounds&) = delete;

    // Its size is also the number of displays reported.
    std::vector<DCDisplayArea> bounds;
    // Matched to bounds by index. If it is shorter, the displays past its end have no usable area
    // and that query returns -1.
    std::vector<DCDisplayArea> usable;
    // Makes each usable-area query fail while the plain bounds still answer, for testing what the
    // core does without a work area.
    bool usableFails = false;

    int getNumVideoDisplays() override { return static_cast<int>(bounds.size()); }
    int getDisplayBounds(int index, DCDisplayArea* area) override;
    int getDisplayUsableBounds(int index, DCDisplayArea* area) override;

private:
    IDisplayBounds* m_previous;
};

// A backing store with a real buffer that records its calls.
class FakeBackingStore : public AbstractgfxBackingStore {
public:
    // The arguments of one createBackingStore call, kept even when no buffer was asked for.
    struct Create {
        unsigned long width;
        unsigned long height;
        unsigned int session;
        bool allocate;
    };

    ~FakeBackingStore() override;
    bool createBackingStore(unsigned long width, unsigned long height, unsigned int sessionId, bool allocate) override;
    // Tells by the pixels and not by the size: after a create without allocation the store can
    // have a width and height and still no buffer.
    bool hasBuffer() const override { return !m_pixels.empty(); }
    unsigned int getWidth() const override { return m_width; }
    unsigned int getHeight() const override { return m_height; }
    // The pointer holds until the next allocating create, which may move the pixels.
    uint32_t* getBits() override { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    // Counts the call, then returns 0; the comma operator keeps both in one expression.
    int refresh() override { return ++refreshes, 0; }

    std::vector<Create> creates;
    int refreshes = 0;
    // Static, so a test can still see the destruction after the object is gone.
    static int destroyed;

private:
    unsigned int m_width = 0;
    unsigned int m_height = 0;
    std::vector<uint32_t> m_pixels;
};

// Accepts every request and records only visibility changes; positions and sizes are dropped.
class FakeCaret : public AbstractDCCaret {
public:
    bool createCaret(AbstractWindow*, int, int, int, int, int, int, unsigned int) override { return true; }
    void setPosition(int, int) override {}
    bool setVisible(bool visible) override;

    // Every setVisible call, in order, across all fake carets.
    static std::vector<bool> calls;
};

class FakeObjectModel : public AbstractDCObjectModel {
public:
    FakeObjectModel() : m_carets(5) {}
    ~FakeObjectModel() override;
    DCCaretMap* getCaretMap() override { return &m_carets; }
    void repaintDesktop() override { ++repaints; }
    // Puts a fake caret into the map that getCaretMap hands to the core, under the id it will be
    // looked up by.
    void addCaret(unsigned long id, FakeCaret* caret) { m_carets.add(id, caret); }

    static int destroyed;
    // Counts per object, unlike destroyed, so a new model starts at 0.
    int repaints = 0;

private:
    DCCaretMap m_carets;
};

// A window that only keeps its bounds and counts what the surfaces ask of it.
class FakeWindow : public AbstractWindow {
public:
    FakeWindow(int x, int y, int width, int height) : m_bounds{x, y, width, height} {}

    bool init(unsigned int) override { return true; }
    bool create(int, AbstractWindow*, long, long, long) override { return true; }
    bool setBounds(long x, long y, long w, long h) override;
    bool setStackOrder(AbstractWindow*, short, bool, bool) override { return true; }
    bool setVisible(bool, bool) override { return true; }
    bool activate(bool) override { return true; }
    bool setState(int) override { return true; }
    bool setTitle(wchar_t*) override { return true; }
    bool setIcon(AbstractgfxSurface*, AbstractgfxSurface*) override { return true; }
    bool setRegion(unsigned int, DCRect*) override { return true; }
    void verifyVisible() override { ++verifies; }
    void doneMovingWindow() override { ++doneMoving; }
    void windowRemovedFromServer() override {}
    // Each request is kept as its own rectangle, without merging or clipping, so a test sees
    // exactly what was asked.
    void invalidate(int l, int t, int r, int b) override { invalidated.push_back(DCRect{l, t, r, b}); }
    // Does not clear the list of invalidated rectangles; a test that wants a fresh list empties it
    // itself.
    void validate() override {}
    int getX() const override { return m_bounds[0]; }
    int getY() const override { return m_bounds[1]; }
    int getWidth() const override { return m_bounds[2]; }
    int getHeight() const override { return m_bounds[3]; }
    void setDrawingSurface(AbstractgfxSurface* surface) override { m_surface = surface; }
    AbstractgfxSurface* getDrawingSurface() const override { return m_surface; }

    // Counts verifyVisible calls, the point at which a window learns that it was drawn into.
    int verifies = 0;
    int doneMoving = 0;
    std::vector<DCRect> invalidated;

private:
    // In the order x, y, width, height.
    int m_bounds[4];
    // Only remembered for getDrawingSurface; the window never deletes it.
    AbstractgfxSurface* m_surface = nullptr;
};
