// The windows menu's popup on a real X server (Xvfb): opened at the pointer, a row clicked by
// xdotool sends its window request to the host; a disabled row sends nothing; the chord's second
// press closes the popup. Over a host window with the focus: every way out that chooses nothing
// sends nothing, the popup opens inside the work area, the focus goes back, and the host's
// destroying the window closes it.

#include "dc/SDL/EventHandlerSDL.h"
#include "dc/SDL/MenuPopup.h"
#include "dc/SDL/SDLPresentationKinds.h"
#include "dc/SDL/WindowMenus.h"
#include "dc/SDL/WindowSDL.h"
#include "dc/WndGfxImpl.h"
#include "jutl/SDL/UserEvents.h"
#include "platform/ui/Events.h"
#include "tests/dc/support/DisplayClientFixture.h"
#include "tests/dc/support/InputDispatch.h"
#include "tests/dc/support/InputRequests.h"
#include "tests/dc/support/ScreenPixels.h"
#include "tests/dc/support/VideoForTheProgram.h"
#include "tests/support/Tools.h"

#include "platform/x11/X11Errors.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <gtest/gtest.h>
// After gtest: X's headers define None and Bool.
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr Uint32 WaitLimitMs = 10000;
constexpr int Window = 31;

void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// The screen's pixels of the area, dark ones (every channel below 100) as '#', row by row.
std::vector<std::string> darkPixels(const SDL_Rect& area)
{
    const std::vector<std::uint32_t> pixels = screenPixels(area);
    std::vector<std::string> rows(static_cast<std::size_t>(area.h), std::string(static_cast<std::size_t>(area.w), '.'));
    for (std::size_t i = 0; i < pixels.size() && i < rows.size() * static_cast<std::size_t>(area.w); ++i)
        if ((pixels[i] >> 16 & 0xFF) < 100 && (pixels[i] >> 8 & 0xFF) < 100 && (pixels[i] & 0xFF) < 100)
            rows[i / static_cast<std::size_t>(area.w)][i % static_cast<std::size_t>(area.w)] = '#';
    return rows;
}

// The longest run of '#' along a row or a column.
int longestRun(const std::vector<std::string>& rows)
{
    int longest = 0;
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            int across = 0, down = 0;
            while (x + across < rows[y].size() && rows[y][x + across] == '#')
                ++across;
            while (y + down < rows.size() && rows[y + down][x] == '#')
                ++down;
            longest = std::max({longest, across, down});
        }
    return longest;
}

class MenuPopupUnderXvfb : public DisplayClientFixture {
protected:
    void SetUp() override
    {
        shell.sessions[Session].loose = true;
        host().i(-11).i(Session).i(0).i(100).i(200).i(300).i(1);
        serve();
        sent();
        NativeMenuModel& menus = DCWindowMenus();
        menus.initMenu(true, Window);
        menus.updateMenuTitle(Window, "Editor");
        tagMENUITEMINFOW close;
        close.wID = 0xFFFE;
        close.dwTypeData = L"&Close";
        tagMENUITEMINFOW move;
        move.wID = 0xFFFA;
        move.dwTypeData = L"&Move";
        menus.updateMenuItem(Window, false, 0, true, &close);
        menus.updateMenuItem(Window, false, 0, true, &move);
        menus.updateMenuEnable(Window, 0xFFFA, NativeMenuModel::Grayed);
    }
    void TearDown() override
    {
        MenuPopup::close();
        DCWindowMenus().destroyMenu(Window);
    }

    // The popup opened at the pointer, as the menu chord opens it.
    void openAt(int x, int y)
    {
        run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
        openWindowMenuPopup();
        ASSERT_TRUE(MenuPopup::isOpen());
    }
    // Clicks the middle of the row and hands SDL's events to the toolkit until the button is
    // released over it (or the limit).
    void click(int parentTag, int itemTag)
    {
        const std::optional<SDL_Rect> row = MenuPopup::placeOf(parentTag, itemTag);
        ASSERT_TRUE(row) << itemTag;
        run("xdotool mousemove " + std::to_string(row->x + row->w / 2) + " " + std::to_string(row->y + row->h / 2) +
            " click 1");
        const Uint32 start = SDL_GetTicks();
        SDL_Event event;
        while (SDL_GetTicks() - start < WaitLimitMs) {
            if (SDL_WaitEventTimeout(&event, 100) == 0)
                continue;
            ui::handleEvent(event);
            if (event.type == SDL_MOUSEBUTTONUP)
                return;
        }
        ADD_FAILURE() << "no click arrived";
    }
    std::vector<std::string> requests()
    {
        HostReader reader = sent();
        return inputRequests(reader, client->tag(), std::nullopt);
    }
};

INSTANTIATE_TEST_SUITE_P(Whole, MenuPopupUnderXvfb, ::testing::Values(4096));

TEST_P(MenuPopupUnderXvfb, AClickedRowReachesTheHostAsItsWindowRequest)
{
    openAt(200, 150);
    const std::optional<SDL_Rect> title = MenuPopup::placeOf(0, NativeMenuModel::VLMenuTag);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->x, 200);
    EXPECT_EQ(title->y, 150) << "the popup opens at the pointer, the menu's title first";
    click(0, NativeMenuModel::VLMenuTag);
    EXPECT_TRUE(MenuPopup::isOpen()) << "the title chooses nothing";

    click(Window, 0xFFFA);
    EXPECT_TRUE(MenuPopup::isOpen()) << "a disabled row does nothing";
    EXPECT_EQ(requests(), std::vector<std::string>{});

    click(Window, 0xFFFE);
    EXPECT_FALSE(MenuPopup::isOpen()) << "a choice closes the popup";
    EXPECT_EQ(requests(), (std::vector<std::string>{"window 31 FFFE"}));

    openAt(300, 200);
    click(NativeMenuModel::VLMenuTag, Window);
    EXPECT_EQ(requests(), (std::vector<std::string>{"window 31 FFF7"})) << "the window's own row activates it";

    openAt(300, 200);
    openWindowMenuPopup();
    EXPECT_FALSE(MenuPopup::isOpen()) << "the chord's second press closes the popup";
}

// The host builds a window's system menu with request 5: the items it inserts, checks and deletes
// show in the popup, and a chosen item reaches the host with its command id (the host's close
// command as the client's close request).
class HostMenusUnderXvfb : public MenuPopupUnderXvfb {
protected:
    static constexpr int HostWindow = 32;
    static constexpr int Insert = 7;
    static constexpr int Delete = 9;
    static constexpr int Check = 11;

    void SetUp() override
    {
        RegisterSDLPresentationKinds();
        MenuPopupUnderXvfb::SetUp();
        // A window with a system menu (style 0x8) that takes focus (0x4), shown.
        host().i(-53).i(HostWindow).i(0).i(0x8 | 0x4).i(0).i(-4).b(1).b(0);
    }
    void TearDown() override
    {
        MenuPopupUnderXvfb::TearDown();
        host().i(-47).i(HostWindow);
        serve();
    }
    // Request 5, operation 7: a text item by position, with no bitmaps.
    void insert(unsigned int position, unsigned int commandId, const wchar_t* text)
    {
        host().i(5).i(Insert).i(static_cast<int>(position)).i(0x400).i(0x10).i(0).i(0).i(static_cast<int>(commandId));
        host().i(0).i(static_cast<int>(std::wcslen(text))).i(1).s(text);
    }
};

INSTANTIATE_TEST_SUITE_P(Whole, HostMenusUnderXvfb, ::testing::Values(4096));

TEST_P(HostMenusUnderXvfb, TheHostsItemsShowInThePopupAndAChoiceSendsTheirCommandId)
{
    insert(0, 0xF060, L"&Close");
    insert(0, 0x123, L"Host &item");
    insert(2, 0x124, L"Gone");
    host().i(5).i(Check).i(0x123).i(0x8);
    host().i(5).i(Delete).i(0x124).i(0);
    EXPECT_EQ(serve(), "");
    ASSERT_NE(client->getObjectModel()->findWindow(HostWindow), nullptr);
    const std::vector<NativeMenuItem>* items = DCWindowMenus().windowItems(HostWindow);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ(items->at(0).title, "Host item");
    EXPECT_TRUE(items->at(0).checked);
    EXPECT_EQ(items->at(1).title, "Close");
    EXPECT_EQ(items->at(1).tag, 0xFFFE) << "the host's close command as the client's";

    openAt(200, 150);
    EXPECT_FALSE(MenuPopup::placeOf(HostWindow, 0x124)) << "deleted";
    EXPECT_FALSE(MenuPopup::markOf(HostWindow, 0xFFFE)) << "not checked";
    // The checked row's mark is drawn: strokes of dark pixels, not the box of a missing glyph,
    // whose sides are runs of 8 pixels and more.
    const std::optional<SDL_Rect> mark = MenuPopup::markOf(HostWindow, 0x123);
    ASSERT_TRUE(mark);
    SDL_Event pending;
    while (SDL_PollEvent(&pending) == 1)
        ui::handleEvent(pending);
    const std::vector<std::string> drawn = darkPixels(*mark);
    int dark = 0;
    for (const std::string& row : drawn)
        dark += static_cast<int>(std::count(row.begin(), row.end(), '#'));
    EXPECT_GE(dark, 20);
    EXPECT_LE(longestRun(drawn), 6) << ::testing::PrintToString(drawn);
    click(HostWindow, 0x123);
    EXPECT_EQ(requests(), (std::vector<std::string>{"window 32 0123"}));
    openAt(200, 150);
    click(HostWindow, 0xFFFE);
    EXPECT_EQ(requests(), (std::vector<std::string>{"window 32 FFFE"}));
}

} // namespace

namespace {

// The X window under the pointer, as xdotool finds it.
unsigned long windowUnderPointer()
{
    FILE* found = popen("xdotool getmouselocation --shell", "r");
    if (found == nullptr)
        return 0;
    unsigned long window = 0;
    char line[128];
    while (std::fgets(line, sizeof line, found) != nullptr)
        std::sscanf(line, "WINDOW=%lu", &window);
    pclose(found);
    return window;
}

// What SDL does to wake its own wait when an event is pushed: a client message to the newest of
// the program's windows, sent over a connection of its own. True when the server took it.
bool wakeUp(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    bool taken = false;
    {
        x11::ErrorTrap trap(display);
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = window;
        message.xclient.format = 32;
        message.xclient.message_type = XInternAtom(display, "_SDL_WAKEUP", False);
        XSendEvent(display, window, False, NoEventMask, &message);
        XSync(display, False);
        taken = trap.caught() == 0;
    }
    XCloseDisplay(display);
    return taken;
}

// Another thread pushing events, as the session's threads do, so that SDL wakes its wait through
// the popup's window while the click closes it.
class EventPusher {
public:
    EventPusher()
        : m_thread([this] {
              while (!m_stop.load()) {
                  SDL_Event event{};
                  event.type = SDL_USEREVENT;
                  SDL_PushEvent(&event);
                  // Paced, so that the queue never fills and drops the click.
                  SDL_Delay(1);
              }
          })
    {
    }
    ~EventPusher()
    {
        m_stop.store(true);
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_P(HostMenusUnderXvfb, ChoosingTheCheckedRowLeavesNothingAddressedToAGoneWindow)
{
    insert(0, 0xF060, L"&Close");
    insert(0, 0x123, L"Host &item");
    host().i(5).i(Check).i(0x123).i(0x8);
    EXPECT_EQ(serve(), "");
    for (const bool onTheMark : {false, true}) {
        openAt(200, 150);
        const std::optional<SDL_Rect> row = MenuPopup::placeOf(HostWindow, 0x123);
        const std::optional<SDL_Rect> mark = MenuPopup::markOf(HostWindow, 0x123);
        ASSERT_TRUE(row && mark);
        const SDL_Rect target = onTheMark ? *mark : *row;
        run("xdotool mousemove --sync " + std::to_string(target.x + target.w / 2) + " " +
            std::to_string(target.y + target.h / 2));
        const unsigned long popupWindow = windowUnderPointer();
        ASSERT_NE(popupWindow, 0u);
        {
            EventPusher pusher;
            run("xdotool click 1");
            // The click, then several more rounds of the loop.
            const Uint32 start = SDL_GetTicks();
            int ups = 0;
            SDL_Event event;
            while (SDL_GetTicks() - start < WaitLimitMs && ups == 0) {
                if (SDL_WaitEventTimeout(&event, 100) == 1) {
                    ui::handleEvent(event);
                    ups += event.type == SDL_MOUSEBUTTONUP ? 1 : 0;
                }
            }
            for (int round = 0; round < 50; ++round)
                if (SDL_WaitEventTimeout(&event, 10) == 1)
                    ui::handleEvent(event);
        }
        EXPECT_FALSE(MenuPopup::isOpen()) << "on the mark " << onTheMark;
        EXPECT_EQ(requests(), (std::vector<std::string>{"window 32 0123"})) << "on the mark " << onTheMark;
        EXPECT_TRUE(wakeUp(popupWindow)) << "the closed popup's window is gone while SDL may still wake through it";
    }
    EXPECT_EQ(x11::loggedErrorCount(), 0u);
}

} // namespace

namespace {

// The popup over a loose host window that has the keyboard focus, the events handed on as the
// program's main loop hands them: the toolkit's windows first, then the event-source frames and
// the input handler.
class PopupOverAHostWindowUnderXvfb : public DisplayClientFixture {
protected:
    static constexpr int HostWindow = 41;
    static constexpr SDL_Rect HostPlace{100, 100, 300, 200};

    void SetUp() override
    {
        shell.sessions[Session].loose = true;
        shell.sessions[Session].screen = DCRect{0, 0, 1023, 767};
        ASSERT_TRUE(VL_RegisterUserEventTypes());
        RegisterSDLPresentationKinds();
        host().i(-11).i(Session).i(0).i(0).i(0).i(0).i(0);
        serve();
        // A window with a system menu (0x8) that takes focus (0x4), its place, a surface of its
        // own, shown, filled, activated; then the host's close item in its menu.
        const int surface = HostWindow + 100;
        host().i(-43).i(0).i(-58).i(1).i(-55).i(1).i(-23).i(1);
        host().i(-53).i(HostWindow).i(0).i(0x8 | 0x4).i(0);
        host().i(-7).rect(HostPlace.x, HostPlace.y, HostPlace.w - HostPlace.x, HostPlace.h - HostPlace.y);
        host().i(-54).i(surface).p64(HostPlace.w).p64(HostPlace.h).i(24).i(-9).i(-4).b(1).b(0);
        host().i(-22).i(surface).i(-16).i(0x00336699).i(-41).rect(0, 0, HostPlace.w - 1, HostPlace.h - 1);
        host().i(-63).i(-44);
        host().i(5).i(7).i(0).i(0x400).i(0x10).i(0).i(0).i(0xF060).i(0).i(5).i(1).s(L"Close");
        EXPECT_EQ(serve(), "");
        hostWindow = static_cast<WindowSDL*>(client->getObjectModel()->findWindow(HostWindow))->getSDLWindow();
        ASSERT_NE(hostWindow, nullptr);
        focusTheHostWindow();
    }
    void TearDown() override
    {
        MenuPopup::close();
        run("xprop -root -remove _NET_WORKAREA");
        client->release();
        client = CS_RCPtr<DisplayClient*>();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    static void dispatch(const SDL_Event& event)
    {
        if (ui::handleEvent(event))
            return;
        if (DisplayComponentEventId > 0 && event.type == static_cast<Uint32>(DisplayComponentEventId))
            EventHandlerSDL::SDLDisplayComponentEvent(event);
        else
            handInputEvent(event);
    }
    // Hands on events until done() or the limit; done() at the end.
    static bool pumpUntil(const std::function<bool()>& done, Uint32 limitMs = WaitLimitMs)
    {
        const Uint32 start = SDL_GetTicks();
        SDL_Event event;
        while (!done() && SDL_GetTicks() - start < limitMs)
            if (SDL_WaitEventTimeout(&event, 20) == 1)
                dispatch(event);
        return done();
    }
    // Hands on events for a while: late ones of what came before.
    static void settle(Uint32 ms = 300)
    {
        pumpUntil([] { return false; }, ms);
    }
    static bool popupHasTheFocus()
    {
        SDL_Window* focus = SDL_GetKeyboardFocus();
        return focus != nullptr && (SDL_GetWindowFlags(focus) & SDL_WINDOW_POPUP_MENU) != 0;
    }
    void focusTheHostWindow()
    {
        SDL_SetWindowInputFocus(hostWindow);
        ASSERT_TRUE(pumpUntil([&] { return SDL_GetKeyboardFocus() == hostWindow; }));
        settle();
        sent();
    }
    void openAt(int x, int y)
    {
        // From elsewhere first: xdotool's --sync waits for a move.
        run("xdotool mousemove --sync 5 5 mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
        openWindowMenuPopup();
        ASSERT_TRUE(MenuPopup::isOpen());
        ASSERT_TRUE(pumpUntil(popupHasTheFocus)) << "the popup takes the keyboard focus";
        // And hears of it.
        settle(100);
    }
    // The popup's place on the screen: from the top of its title to the bottom of its last row.
    static std::optional<SDL_Rect> popupPlace()
    {
        const std::optional<SDL_Rect> title = MenuPopup::placeOf(0, NativeMenuModel::VLMenuTag);
        const std::optional<SDL_Rect> last = MenuPopup::placeOf(HostWindow, 0xFFFE);
        if (!title || !last)
            return std::nullopt;
        return SDL_Rect{title->x, title->y, title->w, last->y + last->h - title->y};
    }
    // The X window that has the keyboard focus, as xdotool finds it.
    static unsigned long focusedXWindow()
    {
        const std::vector<unsigned char> out = toolOutput({"xdotool", "getwindowfocus"});
        return std::strtoul(std::string(out.begin(), out.end()).c_str(), nullptr, 10);
    }
    static unsigned long xWindowOf(SDL_Window* window)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE ? static_cast<unsigned long>(info.info.x11.window) : 0;
    }
    std::vector<std::string> requests()
    {
        HostReader reader = sent();
        return inputRequests(reader, client->tag(), std::nullopt);
    }

    SDL_Window* hostWindow = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Whole, PopupOverAHostWindowUnderXvfb, ::testing::Values(4096));

// Another X client moves the keyboard focus to the screen's root.
void focusTakenByAnotherProgram()
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSetInputFocus(display, DefaultRootWindow(display), RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

// The requests other than pointer moves to that place: once the popup has gone, the window under
// the pointer hears where the pointer is, as after any menu.
std::vector<std::string> besidesMovesTo(const std::vector<std::string>& requests, SDL_Point place)
{
    const std::string move = "pointer " + std::to_string(place.x) + " " + std::to_string(place.y) + " 00000001";
    std::vector<std::string> others;
    for (const std::string& request : requests)
        if (request != move)
            others.push_back(request);
    return others;
}

// Where the X server has the pointer.
SDL_Point pointer()
{
    const std::vector<unsigned char> out = toolOutput({"xdotool", "getmouselocation"});
    SDL_Point at{-1, -1};
    std::sscanf(std::string(out.begin(), out.end()).c_str(), "x:%d y:%d", &at.x, &at.y);
    return at;
}

// Each way out of a menu that chooses nothing: the popup closes and the host hears nothing, no
// key, no button, no window request (the popup opens at (600, 150), right of the host window).
TEST_P(PopupOverAHostWindowUnderXvfb, EscapeAClickOutsideTheChordAndFocusLossCloseItAndSendNothing)
{
    struct Dismissal {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Dismissal> dismissals = {
        {"Escape", [] { run("xdotool key Escape"); }},
        {"a click on the empty screen", [] { run("xdotool mousemove --sync 900 650 click 1"); }},
        {"a click on the host window", [] { run("xdotool mousemove --sync 200 250 click 1"); }},
        {"the chord again", [] { run("xdotool key ctrl+alt+space"); }},
        {"the focus taken by another program", focusTakenByAnotherProgram},
    };
    for (const Dismissal& dismissal : dismissals) {
        SCOPED_TRACE(dismissal.name);
        MenuPopup::close();
        focusTheHostWindow();
        openAt(600, 150);
        dismissal.act();
        EXPECT_TRUE(pumpUntil([] { return !MenuPopup::isOpen(); }, 3000)) << "closed";
        settle();
        EXPECT_EQ(besidesMovesTo(requests(), pointer()), std::vector<std::string>{}) << "nothing sent";
    }
    EXPECT_EQ(x11::loggedErrorCount(), 0u);
}

// Opened near the bottom-right corner (the (1000, 740) of a 1024 x 768 screen), the popup
// lies wholly inside the work area that SDL reads (the screen, or the _NET_WORKAREA a panel
// leaves), with a corner at the pointer; the pointer is read where it is, after it last moved
// over one of the program's windows.
TEST_P(PopupOverAHostWindowUnderXvfb, OpensInsideTheWorkAreaNextToThePointer)
{
    struct Case {
        const char* name;
        SDL_Point pointer;
        std::optional<SDL_Rect> workArea;  // set as _NET_WORKAREA; none: the whole screen
    };
    enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };
    const std::vector<std::tuple<Case, Corner>> cases = {
        {{"near the bottom-right corner", {1000, 740}, std::nullopt}, BottomRight},
        {{"near the right edge", {1000, 20}, std::nullopt}, TopRight},
        {{"over a panel at the bottom", {500, 760}, SDL_Rect{0, 0, 1024, 740}}, BottomLeft},
        {{"in the open", {500, 300}, std::nullopt}, TopLeft},
    };
    for (const auto& [c, corner] : cases) {
        SCOPED_TRACE(c.name);
        MenuPopup::close();
        focusTheHostWindow();
        SDL_Rect area{0, 0, 1024, 768};
        if (c.workArea) {
            area = *c.workArea;
            run("xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '" + std::to_string(area.x) + ", " +
                std::to_string(area.y) + ", " + std::to_string(area.w) + ", " + std::to_string(area.h) + "'");
        } else {
            run("xprop -root -remove _NET_WORKAREA");
        }
        // The pointer passes over the host window, and SDL hears of it there, before it moves on.
        run("xdotool mousemove --sync 250 200");
        settle(100);
        run("xdotool mousemove --sync " + std::to_string(c.pointer.x) + " " + std::to_string(c.pointer.y));
        openWindowMenuPopup();
        const std::optional<SDL_Rect> place = popupPlace();
        ASSERT_TRUE(place);
        EXPECT_GE(place->x, area.x);
        EXPECT_GE(place->y, area.y);
        EXPECT_LE(place->x + place->w, area.x + area.w);
        EXPECT_LE(place->y + place->h, area.y + area.h) << "wholly inside the work area";
        // The corner pixel under the pointer (or, below the work area, as near as it may be).
        const int x = corner == TopLeft || corner == BottomLeft ? place->x : place->x + place->w - 1;
        const int y = corner == TopLeft || corner == TopRight ? place->y : place->y + place->h - 1;
        const int expectedY = std::min(c.pointer.y, area.y + area.h - 1);
        EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{c.pointer.x, expectedY})) << "next to the pointer";
    }
}

// Without a window manager the focus of a window that goes away rests on nothing. After Escape,
// and after a choice, the host window has the focus again (xdotool), and typing reaches the host.
TEST_P(PopupOverAHostWindowUnderXvfb, TheFocusGoesBackToTheWindowThatHadIt)
{
    const unsigned long host = xWindowOf(hostWindow);
    ASSERT_NE(host, 0u);
    for (const bool choice : {false, true}) {
        SCOPED_TRACE(choice ? "a choice" : "Escape");
        MenuPopup::close();
        focusTheHostWindow();
        openAt(600, 150);
        if (choice) {
            const std::optional<SDL_Rect> row = MenuPopup::placeOf(HostWindow, 0xFFFE);
            ASSERT_TRUE(row);
            run("xdotool mousemove --sync " + std::to_string(row->x + row->w / 2) + " " +
                std::to_string(row->y + row->h / 2) + " click 1");
        } else {
            run("xdotool key Escape");
        }
        if (!pumpUntil([] { return !MenuPopup::isOpen(); }, 3000)) {
            ADD_FAILURE() << "not closed";
            continue;
        }
        settle();
        EXPECT_EQ(focusedXWindow(), host);
        requests();
        run("xdotool type --delay 20 q");
        std::vector<std::string> typed;
        pumpUntil([&] {
            // Whether the press went out alone or with its release does not matter here.
            for (std::string request : requests())
                typed.push_back(request.substr(0, request.find('~')));
            return typed.size() >= 2;
        }, 3000);
        EXPECT_EQ(typed, (std::vector<std::string>{"key 1051 0", "key 1051 2"})) << "the typed letter reaches the host";
    }
}

// The host destroys the window whose menu the popup shows: the popup closes, and a click where
// its row was sends nothing for the gone window.
TEST_P(PopupOverAHostWindowUnderXvfb, TheHostDestroyingTheMenusWindowClosesIt)
{
    openAt(600, 150);
    const std::optional<SDL_Rect> row = MenuPopup::placeOf(HostWindow, 0xFFFE);
    ASSERT_TRUE(row);
    host().i(-47).i(HostWindow);
    EXPECT_EQ(serve(), "");
    EXPECT_FALSE(MenuPopup::isOpen());
    run("xdotool mousemove --sync " + std::to_string(row->x + row->w / 2) + " " + std::to_string(row->y + row->h / 2) +
        " click 1");
    settle();
    for (const std::string& request : requests())
        EXPECT_NE(request.rfind("window 41 ", 0), 0u) << request;
    EXPECT_EQ(x11::loggedErrorCount(), 0u);
}

} // namespace
