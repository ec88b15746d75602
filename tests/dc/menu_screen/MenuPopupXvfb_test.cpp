// The windows menu's popup on a real X server (Xvfb): opened at the pointer, a row clicked by
// xdotool sends its window request to the host; a disabled row sends nothing; the chord's second
// press closes the popup.

#include "dc/SDL/MenuPopup.h"
#include "dc/SDL/SDLPresentationKinds.h"
#include "dc/SDL/WindowMenus.h"
#include "dc/WndGfxImpl.h"
#include "platform/ui/Events.h"
#include "tests/dc/support/DisplayClientFixture.h"
#include "tests/dc/support/InputRequests.h"
#include "tests/dc/support/ScreenPixels.h"
#include "tests/dc/support/VideoForTheProgram.h"

#include "platform/x11/X11Errors.h"

#include <SDL.h>
#include <gtest/gtest.h>
// After gtest: X's headers define None and Bool.
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <thread>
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
