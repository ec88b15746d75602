// The windows menu's popup on a real X server (Xvfb): opened at the pointer, a row clicked by
// xdotool sends its window request to the host; a disabled row sends nothing; the chord's second
// press closes the popup.

#include "dc/SDL/MenuPopup.h"
#include "dc/SDL/WindowMenus.h"
#include "platform/ui/Events.h"
#include "tests/dc/support/DisplayClientFixture.h"
#include "tests/dc/support/InputRequests.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// SDL's video stays up for the whole program: quitting it unloads libX11 and its extensions,
// whose records of the display would then read as leaks.
class VideoForTheProgram : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
};
[[maybe_unused]] const ::testing::Environment* const video = ::testing::AddGlobalTestEnvironment(new VideoForTheProgram);

constexpr Uint32 WaitLimitMs = 10000;
constexpr int Window = 31;

void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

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
    const std::optional<SDL_Rect> first = MenuPopup::placeOf(NativeMenuModel::VLMenuTag, Window);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->x, 200);
    EXPECT_EQ(first->y, 150) << "the popup opens at the pointer";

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

} // namespace
