// The rows the menu popup shows for the windows menu.

#include "dc/SDL/MenuPopup.h"
#include "dc/SDL/MenuPopupPlacement.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A type of 0 is a plain text item. Separators pass a null text.
tagMENUITEMINFOW item(unsigned int type, unsigned int id, const wchar_t* text)
{
    tagMENUITEMINFOW info;
    info.fType = type;
    info.wID = id;
    info.dwTypeData = text;
    return info;
}

TEST(MenuPopup, RowsFollowTheWindowsMenu)
{
    NativeMenuModel model([](const char* key) {
        return std::string(key) == "APP_MENU_UNTITLED" ? "Untitled" : std::string(key) == "APP_MENU_WINDOWS" ? "Windows" : "";
    });
    // The rows are built from the windows menu, which does not exist until the first window with a
    // system menu arrives.
    EXPECT_TRUE(MenuPopupRows(model).empty()) << "no windows menu yet";
    model.initMenu(true, 4);
    model.initMenu(false, 5); // no system menu: no entry
    model.initMenu(true, 6);
    model.updateMenuTitle(4, "Editor");
    const auto close = item(0, 0xFFFE, L"&Close");
    const auto separator = item(NativeMenuModel::SeparatorType, 0, nullptr);
    const auto move = item(0, 0xFFFA, L"&Move");
    const auto wrap = item(0, 0x120, L"&Wrap");
    // Three inserts at position 0 build the list backwards: Close, then the separator before it,
    // then Move before both. Position 3 is then the end, so Wrap is appended.
    model.updateMenuItem(4, false, 0, true, &close);
    model.updateMenuItem(4, false, 0, true, &separator);
    model.updateMenuItem(4, false, 0, true, &move);
    model.updateMenuItem(4, false, 3, true, &wrap);
    model.updateMenuEnable(4, 0xFFFA, NativeMenuModel::Grayed);
    model.updateMenuChecked(4, 0x120, NativeMenuModel::Checked);
    // Window 6 is hidden before the rows are first built, so the expected list holds nothing for
    // it.
    model.menuVisibility(6, false);

    // Each row gives parent tag, own tag, text, enabled, separator and, last, checked, which may
    // be left out. The heading is disabled because it is only a title. A window's items follow its
    // entry, indented by four spaces, with the window id as parent.
    const std::vector<MenuPopupRow> expected = {
        {0, NativeMenuModel::VLMenuTag, "Windows", false, false},
        {NativeMenuModel::VLMenuTag, 4, "Editor", true, false},
        {4, 0xFFFA, "    Move", false, false},
        {4, 0, "", false, true},
        {4, 0xFFFE, "    Close", true, false},
        {4, 0x120, "    Wrap", true, false, true},
    };
    EXPECT_EQ(MenuPopupRows(model), expected) << "the hidden window's entry is left out";
    model.menuVisibility(4, false);
    EXPECT_TRUE(MenuPopupRows(model).empty()) << "no shown entry: no title either";
    model.menuVisibility(4, true);
    model.menuVisibility(6, true);
    // Shown again, window 6 comes last because it was added after 4, and it has no items to follow
    // it. It never got a title, so the localized default appears.
    EXPECT_EQ(MenuPopupRows(model).back(), (MenuPopupRow{NativeMenuModel::VLMenuTag, 6, "Untitled", true, false}));
}

} // namespace

namespace {

// Where the popup opens, by the rule of menus: its corner pixel under the pointer, turned to
// whichever side fits, then kept inside the work area. A 1024 x 768 screen with a 28-pixel panel
// at the bottom; the popup is 260 x 100.
TEST(MenuPopupPlacement, NextToThePointerAndInsideTheWorkArea)
{
    // The area ends before x 1024 and y 740. For the pointer (1000, 700), 1000 + 260 passes 1024,
    // so the popup turns left to 1000 - 260 + 1 = 741, and likewise up to 700 - 100 + 1 = 601.
    // From (500, 760) turning up gives 661, which still ends below the area, so it is pushed to
    // 740 - 100 = 640.
    const SDL_Rect area{0, 0, 1024, 740};
    const struct {
        const char* name;
        SDL_Point pointer;
        SDL_Rect expected;
    } cases[] = {
        {"room below and to the right", {100, 200}, {100, 200, 260, 100}},
        {"near the bottom-right corner", {1000, 700}, {741, 601, 260, 100}},
        {"near the right edge", {1000, 20}, {741, 20, 260, 100}},
        {"near the bottom edge", {50, 700}, {50, 601, 260, 100}},
        {"on the panel below the work area", {500, 760}, {500, 640, 260, 100}},
        {"right of a display's left edge", {-5, 300}, {0, 300, 260, 100}},
        {"at the last pixel that fits", {764, 640}, {764, 640, 260, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SDL_Rect placed = MenuPopupPlace(c.pointer, 260, 100, area);
        // SDL_Rect has no equality operator; vectors give the comparison and print all four
        // numbers on failure.
        EXPECT_EQ((std::vector<int>{placed.x, placed.y, placed.w, placed.h}),
                  (std::vector<int>{c.expected.x, c.expected.y, c.expected.w, c.expected.h}));
    }
    // A height of 900 cannot fit in 740, so the top edge wins and the height is not cut: the lower
    // part runs out of the area.
    const SDL_Rect tall = MenuPopupPlace({500, 300}, 260, 900, area);
    EXPECT_EQ((std::vector<int>{tall.y, tall.h}), (std::vector<int>{0, 900})) << "taller than the area: from its top";
}

} // namespace
