// Host windows with SDL windows of their own, under SDL's dummy video driver: the redraw cycle on
// an injected clock, the store's part under each window, parking, the work-area fit, the
// event-source frames around native changes, titles and menus, and framed sessions' refresh.

#include "dc/GlobalData.h"
#include "dc/SDL/NativeWindow.h"
#include "dc/SDL/WindowMenus.h"
#include "dc/SDL/WindowSDL.h"
#include "dc/SDL/gfxBackingStoreSDL.h"
#include "dc/SessionData.h"
#include "jutl/SDL/UserEvents.h"
#include "tests/dc/fakes/DisplayFakes.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr unsigned int Session = 9;
constexpr std::uint32_t Marker = 0x123456; // what a window shows before the store is copied

// Milliseconds as the windows under test see them. The tests move it by hand, so the expected
// delays are exact and nothing has to sleep; SetUp puts it back to 1000.
unsigned long long fakeTime = 0;
unsigned long long fakeClock() { return fakeTime; }

// One call to the expose scheduler: the SDL window id and the delay in milliseconds. The defaulted
// comparison lets a test compare the whole list of calls at once.
struct Scheduled {
    Uint32 window;
    Uint32 delay;
    bool operator==(const Scheduled&) const = default;
};
// Global because the scheduler is installed as a plain function, which can carry no fixture
// pointer. recordSchedule only notes the request and queues nothing, so in these tests a redraw
// happens when the test itself calls refreshWindow.
std::vector<Scheduled> scheduled;
void recordSchedule(Uint32 window, Uint32 delay) { scheduled.push_back({window, delay}); }

// What a native change queued: the display component's codes and the window events.
std::vector<std::string> drainQueue()
{
    std::vector<std::string> seen;
    // SDL_PeepEvents does not pump by itself, so events still held by the driver have to be
    // brought into the queue first.
    SDL_PumpEvents();
    SDL_Event event;
    // Takes out every event, also the kinds that are not listed, so the next call reports only
    // what happened after this one. The order of the result is the order of the queue, which the
    // framing test depends on.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        if (event.type == static_cast<Uint32>(DisplayComponentEventId))
            seen.push_back("code " + std::to_string(event.user.code));
        else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SHOWN)
            seen.push_back("shown");
        else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_HIDDEN)
            seen.push_back("hidden");
    }
    return seen;
}

// Sets up one session in loose-windows mode with an 8 x 6 store of known pixels, two displays'
// worth of hooks replaced by fakes (shell and display bounds), a hand-set clock and a recording
// scheduler. Tests that need another mode change shell.sessions before they make a window.
class LooseWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hint is read when the video subsystem starts, so it has to come before
        // SDL_InitSubSystem.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER), 0) << SDL_GetError();
        ASSERT_TRUE(VL_RegisterUserEventTypes());
        registry = GlobalData::getGlobalData();
        // Holds a reference for the length of the test; TearDown gives it back after the session
        // data is removed.
        GlobalData::addRef(registry);
        shell.sessions[Session].screen = DCRect{0, 0, 8, 6};
        shell.sessions[Session].loose = true;
        displays.bounds = {DCDisplayArea{0, 0, 800, 600}};
        displays.usable = {DCDisplayArea{0, 25, 800, 540}};
        state = registry->getSessionData(Session);
        state->init();
        // Handed to the session on the next line. The fixture keeps the bare pointer for reading
        // pixels and does not delete it.
        store = new gfxBackingStoreSDL();
        state->setBackingStore(store);
        ASSERT_TRUE(store->createBackingStore(8, 6, Session, true));
        // Gives each of the 48 pixels its own value, so a copy from the wrong place shows. No byte
        // overflows: at i = 47 they are 235, 193 and 141. Pixel (3,1) is i = 11, which stores
        // 0x21E537 and reads back from stored() as 0x37E521.
        for (std::uint32_t i = 0; i < 48; ++i)
            store->getBits()[i] = (i * 5) | ((0xF0 - i) << 8) | ((i * 3) << 16); // alpha 0, as SRCCOPY leaves it
        previousClock = WindowSDL::SetClock(fakeClock);
        previousScheduler = SetDCExposeScheduler(recordSchedule);
        fakeTime = 1000;
        scheduled.clear();
    }
    void TearDown() override
    {
        // The windows go first, while the session, the clock and the scheduler they were made with
        // are still in place. The queue is drained before SDL is shut down so that no event is
        // left for the next test.
        windows.clear();
        SetDCExposeScheduler(previousScheduler);
        WindowSDL::SetClock(previousClock);
        registry->removeSessionData(Session);
        GlobalData::release(registry);
        drainQueue();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    }

    // Bounds are set before create, so the native window is made with them. The fixture owns the
    // window; the returned pointer stays good while further windows are added, since the vector
    // holds pointers, and ends with windows.clear().
    WindowSDL* makeWindow(int id, int x, int y, int width, int height, long style = 0x8)
    {
        auto window = std::make_unique<WindowSDL>();
        window->init(Session);
        window->setBounds(x, y, width, height);
        window->create(id, nullptr, 77, style, 0);
        windows.push_back(std::move(window));
        return windows.back().get();
    }
    // Fills the window's surface with the colour of Marker. The three bytes here have to stay
    // equal to that constant, or every check for an untouched pixel fails.
    static void paint(SDL_Window* window)
    {
        SDL_Surface* screen = SDL_GetWindowSurface(window);
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0x12, 0x34, 0x56));
    }
    // The window's pixel as 0xRRGGBB.
    static std::uint32_t shown(SDL_Window* window, int x, int y)
    {
        SDL_Surface* screen = SDL_GetWindowSurface(window);
        // The pitch counts bytes and may exceed the visible row, so the row is found with a byte
        // pointer and not by width.
        const auto* row = static_cast<const std::uint8_t*>(screen->pixels) + y * screen->pitch;
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, row + x * screen->format->BytesPerPixel, screen->format->BytesPerPixel);
        std::uint8_t r, g, b;
        SDL_GetRGB(pixel, screen->format, &r, &g, &b);
        return (static_cast<std::uint32_t>(r) << 16) | (g << 8) | b;
    }
    // The store's pixel as 0xRRGGBB.
    std::uint32_t stored(int x, int y) const
    {
        // The store keeps red in its lowest byte, so the first and third bytes change places. The
        // 8 is the store's width in pixels.
        const std::uint32_t p = store->getBits()[y * 8 + x];
        return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    }

    // Both fakes install themselves when constructed, before SetUp runs, and are taken out only
    // after TearDown has destroyed the windows.
    FakeRootWindowAccess shell;
    FakeDisplayBounds displays;
    GlobalData* registry = nullptr;
    SessionData* state = nullptr;
    gfxBackingStoreSDL* store = nullptr;
    std::vector<std::unique_ptr<WindowSDL>> windows;
    // What was installed before SetUp, put back in TearDown so that the hooks do not leak into
    // other tests.
    WindowSDL::Clock previousClock = nullptr;
    DCExposeScheduler previousScheduler = nullptr;
};

TEST_F(LooseWindows, RedrawsComeAtMostEvery100MsWhileTheHostDraws)
{
    WindowSDL* window = makeWindow(5, 0, 0, 4, 3);
    const Uint32 id = SDL_GetWindowID(window->getSDLWindow());
    window->invalidate(0, 0, 1, 1);
    EXPECT_TRUE(scheduled.empty()) << "a new window waits for its first refresh";

    store->refreshWindow(window->getSDLWindow()); // refreshed at 1000
    EXPECT_FALSE(window->isRedrawPending());
    fakeTime = 1030;
    // The last refresh was at 1000 and the next may come at 1100, so a request at 1030 waits 70
    // ms. The one at 1040 finds a redraw already pending: it schedules nothing and only enlarges
    // the damage.
    window->invalidate(1, 1, 2, 2);
    fakeTime = 1040;
    window->invalidate(3, 0, 4, 1);
    EXPECT_EQ(scheduled, (std::vector<Scheduled>{{id, 70}})) << "one redraw, 70 ms after the first request";
    // The box around both requests: (1,1)-(2,2) and (3,0)-(4,1) give left 1, top 0, right 4,
    // bottom 2, which is 3 wide and 2 high.
    const SDL_Rect damage{1, 0, 3, 2};
    const std::optional<SDL_Rect> damaged = window->getDamage();
    ASSERT_TRUE(damaged);
    EXPECT_TRUE(SDL_RectEquals(&*damaged, &damage));

    fakeTime = 1110;
    store->refreshWindow(window->getSDLWindow(), true);
    EXPECT_FALSE(window->getDamage());
    // 140 ms after the refresh at 1110 the interval is over, so the delay is 0. The refresh at
    // 1260 starts a new interval, and the request at 1265 has 95 ms of it left.
    fakeTime = 1250;
    window->invalidate(0, 0, 4, 3);
    fakeTime = 1260;
    store->refreshWindow(window->getSDLWindow(), true);
    fakeTime = 1265;
    window->invalidate(0, 0, 4, 3);
    EXPECT_EQ(scheduled, (std::vector<Scheduled>{{id, 70}, {id, 0}, {id, 95}})) << "at once after a quiet period";
}

TEST_F(LooseWindows, AWindowShowsTheStoreUnderItAndOnlyTheDamageAfterItsOwnRequest)
{
    // Host positions over the 8 x 6 store of a 4 x 3 window, and the window pixels that show the store.
    struct Case {
        int x, y;
        SDL_Rect showing; // window coordinates
    };
    // One window wholly inside the store, then one over each edge. At x = -2, window columns 0 and
    // 1 lie left of the store and columns 2 and 3 show store columns 0 and 1. At (3,4) only store
    // rows 4 and 5 are left, so two rows show.
    const Case cases[] = {
        {2, 1, {0, 0, 4, 3}}, {-2, 0, {2, 0, 2, 3}}, {6, 0, {0, 0, 2, 3}}, {0, -2, {0, 2, 4, 1}}, {3, 4, {0, 0, 4, 2}},
    };
    for (const Case& c : cases) {
        WindowSDL* window = makeWindow(5, c.x, c.y, 4, 3);
        SDL_Window* native = window->getSDLWindow();
        // Marker goes in before the refresh, so a pixel the copy did not reach can be told from
        // one that it did.
        paint(native);
        store->refreshWindow(native);
        EXPECT_FALSE(window->isRedrawPending()) << c.x << "," << c.y;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                // SDL_PointInRect leaves out the right and bottom edges, which matches rectangles
                // given as position and size.
                const SDL_Point point{x, y};
                const std::uint32_t expected = SDL_PointInRect(&point, &c.showing) ? stored(c.x + x, c.y + y) : Marker;
                EXPECT_EQ(shown(native, x, y), expected) << c.x << "," << c.y << " at " << x << "," << y;
            }
        // Each case uses window id 5 again, so the previous window is destroyed before the next
        // one is made.
        windows.clear();
    }

    // After its own redraw request a window copies only what the host drew since.
    WindowSDL* window = makeWindow(6, 2, 1, 4, 3);
    // The first refresh clears the pending state and shows the whole window. Painting over it
    // afterwards makes the second, partial copy visible. The damage (1,1)-(3,2) has exclusive
    // ends, so it covers columns 1 and 2 of row 1, which are store pixels (3,2) and (4,2).
    SDL_Window* native = window->getSDLWindow();
    store->refreshWindow(native);
    paint(native);
    window->invalidate(1, 1, 3, 2);
    store->refreshWindow(native, true);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(shown(native, x, y), y == 1 && (x == 1 || x == 2) ? stored(2 + x, 1 + y) : Marker) << x << "," << y;

    // A window wholly off the store is neither drawn nor marked refreshed.
    WindowSDL* outside = makeWindow(7, 8, 0, 4, 3);
    // Its left edge at x = 8 is the first column past the store, so the overlap is empty. It has
    // to stay pending, or a window moved back over the store would count as already drawn.
    paint(outside->getSDLWindow());
    store->refreshWindow(outside->getSDLWindow());
    EXPECT_TRUE(outside->isRedrawPending());
    EXPECT_EQ(shown(outside->getSDLWindow(), 0, 0), Marker);
}

TEST_F(LooseWindows, WindowsWithoutSizeAreParkedAndMaximisedOnesFitTheWorkArea)
{
    WindowSDL* window = makeWindow(5, 0, 0, 0, 0);
    SDL_Window* native = window->getSDLWindow();
    int x, y, w, h;
    // A width of 0 is enough to park the window, although the height is 20. The native window
    // becomes 1 x 1 at ParkedX and keeps the host's y.
    window->setBounds(30, 40, 0, 20);
    SDL_GetWindowPosition(native, &x, &y);
    SDL_GetWindowSize(native, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{WindowSDL::ParkedX, 40, 1, 1}));
    EXPECT_EQ(window->getX(), 30) << "the host's bounds are kept";
    window->setVisible(true, false);
    EXPECT_TRUE(window->isVisible()) << "a window without size is shown at once";

    // Given a size at the same place, it leaves the parking place.
    window->setBounds(30, 40, 50, 20);
    SDL_GetWindowPosition(native, &x, &y);
    SDL_GetWindowSize(native, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{30, 40, 50, 20}));
    // A change of bounds records the old ones as the moving rectangle. From (30,40) with size 0 x
    // 20 the inclusive right edge is 30 + 0 - 1 = 29 and the bottom is 40 + 20 - 1 = 59. The state
    // lasts until doneMovingWindow.
    DCRect moving;
    state->getMovingWindowRect(&moving);
    EXPECT_TRUE(state->IsMovingWindow());
    EXPECT_EQ((std::vector<long>{moving.left, moving.top, moving.right, moving.bottom}),
              (std::vector<long>{30, 40, 29, 59})) << "the previous bounds, inclusive";
    window->doneMovingWindow();
    EXPECT_FALSE(state->IsMovingWindow());

    // Bounds that strictly contain the first display's work area: its top, and its height
    // (the stored edges are exclusive).
    const DCRect work = state->getWorkAreas()[0];
    // These bounds run from -4 to 804 and from -4 to 604, past the work area on all four sides.
    // Only y and height are fitted; x and width stay as the host gave them.
    window->setBounds(-4, -4, 808, 608);
    SDL_GetWindowPosition(native, &x, &y);
    SDL_GetWindowSize(native, &w, &h);
    EXPECT_EQ((std::vector<long>{x, y, w, h}), (std::vector<long>{-4, work.top, 808, work.bottom - work.top}));
    window->setBounds(0, 0, 800, 600);
    SDL_GetWindowPosition(native, &x, &y);
    SDL_GetWindowSize(native, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 800, 600})) << "touching edges: no fit";

    // A window with a real size stays hidden until the host draws into it.
    WindowSDL* drawn = makeWindow(6, 10, 10, 20, 20);
    // For a window with a size this only notes the wish to be visible; verifyVisible below is what
    // shows the native window.
    drawn->setVisible(true, false);
    EXPECT_FALSE(drawn->isVisible());
    EXPECT_NE(SDL_GetWindowFlags(drawn->getSDLWindow()) & SDL_WINDOW_HIDDEN, 0u);
    drawn->verifyVisible();
    EXPECT_TRUE(drawn->isVisible());
    EXPECT_EQ(SDL_GetWindowFlags(drawn->getSDLWindow()) & SDL_WINDOW_HIDDEN, 0u);
}

TEST_F(LooseWindows, NativeChangesAreFramedByTheDisplayComponentsEvents)
{
    // Drops what the set-up left in the queue. From here each expectation drains it again, so it
    // sees the events of its own step alone.
    drainQueue();
    WindowSDL* window = makeWindow(5, 10, 10, 20, 20);
    // Code 1 opens a frame and code 0 closes it. Window events caused by the change have to lie
    // between the two.
    EXPECT_EQ(drainQueue(), (std::vector<std::string>{"code 1", "code 0"})) << "create";
    window->setVisible(true, false);
    EXPECT_EQ(drainQueue(), std::vector<std::string>{}) << "shown only when drawn into";
    window->verifyVisible();
    EXPECT_EQ(drainQueue(), (std::vector<std::string>{"code 1", "shown", "code 0"}));
    window->activate(true);
    EXPECT_EQ(drainQueue(), (std::vector<std::string>{"code 1", "code 0"})) << "activate";
    EXPECT_EQ(window->getActiveWindow(), window);
    window->setState(1);
    // Repeating the state the window already has must queue nothing, so the two calls together
    // give a single frame.
    window->setState(1);
    EXPECT_EQ(drainQueue(), (std::vector<std::string>{"code 1", "code 0"})) << "minimised once";
    window->setState(0);
    window->setState(0);
    EXPECT_EQ(drainQueue(), (std::vector<std::string>{"code 1", "code 0"})) << "restored once";
    window->setVisible(false, false);
    EXPECT_EQ(drainQueue(), (std::vector<std::string>{"code 1", "hidden", "code 0"}));
    window->setVisible(false, false);
    EXPECT_EQ(drainQueue(), std::vector<std::string>{}) << "already hidden";
}

TEST_F(LooseWindows, TitlesAndMenuEntriesFollowTheWindow)
{
    WindowSDL* window = makeWindow(41, 0, 0, 4, 3);
    const std::vector<NativeMenuItem>* menu = DCWindowMenus().windowMenu();
    ASSERT_NE(menu, nullptr);
    // A new window's entry is the last in the window menu, tagged with the window's id.
    ASSERT_EQ(menu->back().tag, 41);
    // One UTF-16 unit per wchar_t, as the host sends it. The surrogate pair D83D DE00 has to be
    // joined into U+1F600 before it is encoded, giving the four bytes F0 9F 98 80; 0xE9 becomes C3
    // A9.
    wchar_t title[] = {L'K', 0xE9, L'l', 0xD83D, 0xDE00, 0};
    window->setTitle(title);
    EXPECT_STREQ(SDL_GetWindowTitle(window->getSDLWindow()), "K\xC3\xA9l\xF0\x9F\x98\x80");
    EXPECT_EQ(DCWindowMenus().windowMenu()->back().title, "K\xC3\xA9l\xF0\x9F\x98\x80");

    tagMENUITEMINFOW close;
    close.wID = 0xFFFE;
    // The ampersand marks the shortcut letter in Windows menu text; the native entry is expected
    // without it.
    close.dwTypeData = L"&Close";
    window->DCInsertMenuItem(0, true, &close);
    window->DCEnableMenuItem(0xFFFE, NativeMenuModel::Grayed);
    const std::vector<NativeMenuItem>* items = DCWindowMenus().windowItems(41);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front().title, "Close");
    EXPECT_FALSE(items->front().enabled);
    // Hiding keeps the entry in the menu and marks it hidden; only destroying the window removes
    // it.
    window->setVisible(false, false);
    EXPECT_TRUE(DCWindowMenus().windowMenu()->back().hidden);

    windows.clear();
    EXPECT_EQ(DCWindowMenus().windowItems(41), nullptr) << "the entry goes with the window";
}

TEST_F(LooseWindows, SessionsWithoutNativeWindowsKeepOnlyTheWindowsState)
{
    struct Case {
        const char* name;
        bool loose;
        bool screenOnly;
    };
    // The second case has loose windows switched on as well, which shows that screen-only wins
    // over it. The options are set before makeWindow because they decide whether a native window
    // is created.
    for (const Case c : {Case{"framed", false, false}, Case{"screen only", true, true}}) {
        shell.sessions[Session].loose = c.loose;
        shell.sessions[Session].screenOnly = c.screenOnly;
        // A new model for each case, so its repaint count starts at 0.
        auto* model = new FakeObjectModel();
        state->setGraphics(model);
        WindowSDL* window = makeWindow(5, 0, 0, 4, 3);
        EXPECT_EQ(window->getSDLWindow(), nullptr) << c.name;
        window->setVisible(true, false);
        EXPECT_TRUE(window->isVisible()) << c.name;
        window->setVisible(false, false);
        EXPECT_EQ(model->repaints, 1) << c.name << ": a visible window hidden repaints the desktop";
        // With no native window there is nothing to minimise, so the request leaves the state as
        // it was.
        window->setState(1);
        EXPECT_FALSE(window->isMinimized()) << c.name;
        EXPECT_EQ(drainQueue(), std::vector<std::string>{}) << c.name;
        windows.clear();
    }
}

TEST_F(LooseWindows, AFramedRefreshCopiesTheInvalidBoxIntoTheRootWindow)
{
    shell.sessions[Session].loose = false;
    // As large as the store, so root and store coordinates are the same and the pixels can be
    // compared directly.
    SDL_Window* root = SDL_CreateWindow("root", 0, 0, 8, 6, SDL_WINDOW_HIDDEN);
    ASSERT_NE(root, nullptr) << SDL_GetError();
    shell.sessions[Session].root = root;
    state->ProcessInvalidRect(); // the new store's own box
    paint(root);
    // Right and bottom are exclusive: columns 2 to 4 of rows 1 and 2 are copied, and the rest
    // keeps Marker.
    const DCRect box{2, 1, 5, 3};
    state->AddInvalidRect(&box);
    state->ProcessInvalidRect();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(shown(root, x, y), x >= 2 && x < 5 && y >= 1 && y < 3 ? stored(x, y) : Marker) << x << "," << y;
    // The fake shell does not own the root window, so its pointer is cleared before the window is
    // destroyed.
    shell.sessions[Session].root = nullptr;
    SDL_DestroyWindow(root);
}

TEST_F(LooseWindows, RedrawRequestsReachTheQueueMarkedOurs)
{
    // Takes out the recording function so that requests reach SDL's queue. TearDown still restores
    // the scheduler saved in SetUp.
    SetDCExposeScheduler(nullptr);
    WindowSDL* window = makeWindow(5, 0, 0, 4, 3);
    const Uint32 id = SDL_GetWindowID(window->getSDLWindow());
    drainQueue();
    // Each request in turn: at once, then through the timer; the event is awaited with a bound.
    for (unsigned long long since : {150ull, 95ull}) {
        nativeInvalidateWindow(window->getSDLWindow(), since);
        SDL_Event event;
        bool found = false;
        const Uint32 deadline = SDL_GetTicks() + 5000;
        // Events that do not match are taken out and skipped. The loop gives up after 100 ms
        // without any event, and the deadline bounds it if other events keep coming.
        while (!found && SDL_GetTicks() < deadline && SDL_WaitEventTimeout(&event, 100) == 1)
            found = event.type == SDL_WINDOWEVENT && event.window.windowID == id && isOwnExpose(event.window);
        EXPECT_TRUE(found) << since;
    }
    // An expose event with its other fields zero stands for one from the window system, which must
    // not be taken for the window's own request.
    SDL_WindowEvent xExpose{};
    xExpose.event = SDL_WINDOWEVENT_EXPOSED;
    EXPECT_FALSE(isOwnExpose(xExpose));
    windows.clear();
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr) << "a destroyed window's id finds nothing";
}

} // namespace
