// The rows the menu popup shows for the windows menu.

#include "dc/SDL/MenuPopup.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_TRUE(MenuPopupRows(model).empty()) << "no windows menu yet";
    model.initMenu(true, 4);
    model.initMenu(false, 5); // no system menu: no entry
    model.initMenu(true, 6);
    model.updateMenuTitle(4, "Editor");
    const auto close = item(0, 0xFFFE, L"&Close");
    const auto separator = item(NativeMenuModel::SeparatorType, 0, nullptr);
    const auto move = item(0, 0xFFFA, L"&Move");
    const auto wrap = item(0, 0x120, L"&Wrap");
    model.updateMenuItem(4, false, 0, true, &close);
    model.updateMenuItem(4, false, 0, true, &separator);
    model.updateMenuItem(4, false, 0, true, &move);
    model.updateMenuItem(4, false, 3, true, &wrap);
    model.updateMenuEnable(4, 0xFFFA, NativeMenuModel::Grayed);
    model.updateMenuChecked(4, 0x120, NativeMenuModel::Checked);
    model.menuVisibility(6, false);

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
    EXPECT_EQ(MenuPopupRows(model).back(), (MenuPopupRow{NativeMenuModel::VLMenuTag, 6, "Untitled", true, false}));
}

} // namespace
