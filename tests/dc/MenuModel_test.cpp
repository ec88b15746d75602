// The host's window menus as a menu tree: entries per window, mirrored items inserted, replaced,
// deleted, enabled, checked and hidden, and what choosing an item sends.

#include "dc/SDL/NativeMenuModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The angle brackets mark text that came through the lookup, so "<APP_MENU_UNTITLED>" in an
// expectation proves the model asked for that key, while a bare "Report" proves it did not.
std::string Localized(const char* key) { return std::string("<") + key + ">"; }

NativeMenuItem Top(int tag, const char* title)
{
    NativeMenuItem item;
    item.tag = tag;
    item.title = title;
    return item;
}

// fType keeps its default here, which the model takes as an ordinary text item. Tests that need
// another type set it on the result.
tagMENUITEMINFOW Text(unsigned int id, const wchar_t* text)
{
    tagMENUITEMINFOW info;
    info.wID = id;
    info.dwTypeData = text;
    return info;
}

// Flattens a list to "title#tag" so that one comparison covers text, id and order together. A
// separator becomes "-", which leaves its title and tag unchecked. The pointer is dereferenced at
// once, so a window without items must be compared with nullptr instead of being passed here.
std::vector<std::string> Titles(const std::vector<NativeMenuItem>* items)
{
    std::vector<std::string> out;
    for (const NativeMenuItem& item : *items)
        out.push_back(item.separator ? "-" : item.title + "#" + std::to_string(item.tag));
    return out;
}

// Every test starts with window 5 holding two items: Restore at position 0 with id 0xFFF9 (65529),
// and Close at position 1 with id 0xFFFE (65534). The decimal forms are the ones that appear in
// the expected titles.
class MenuModel : public ::testing::Test {
protected:
    MenuModel() : model(Localized, {Top(0, "App"), Top(1, "File"), Top(2, "Edit"),
                                    Top(3, "Help")})
    {
        // The window has to be known before its items are sent, since an item update for an
        // unknown window is dropped.
        model.initMenu(true, 5);
        // A single ampersand is dropped from the title, so "&Restore" is stored as "Restore", and
        // a doubled one leaves one: "Save &&As" reads "Save &As".
        const tagMENUITEMINFOW restore = Text(0xFFF9, L"&Restore"), close = Text(0xFFFE, L"&Close");
        model.updateMenuItem(5, false, 0, true, &restore);
        model.updateMenuItem(5, false, 1, true, &close);
    }
    NativeMenuModel model;
};

TEST_F(MenuModel, TheFirstWindowMakesTheWindowsMenuUnderVLMenu)
{
    ASSERT_NE(model.windowMenu(), nullptr);
    std::vector<std::string> main;
    for (const NativeMenuItem& item : model.mainMenu())
        main.push_back(item.title + "#" + std::to_string(item.tag));
    // File and Edit from the constructor's list are gone and the windows menu stands last with tag
    // -1. The fixture's initMenu call has already done this.
    EXPECT_EQ(main, (std::vector<std::string>{"App#0", "Help#3", "VL Menu#-1"}));
    EXPECT_EQ(Titles(model.windowMenu()), (std::vector<std::string>{"<APP_MENU_UNTITLED>#5"}));
    model.initMenu(false, 6); // no system menu: no entry, main menu unchanged
    // A second window with a system menu adds an entry to the existing windows menu; the main menu
    // stays at three.
    model.initMenu(true, 7);
    EXPECT_EQ(model.mainMenu().size(), 3u);
    EXPECT_EQ(Titles(model.windowMenu()), (std::vector<std::string>{"<APP_MENU_UNTITLED>#5", "<APP_MENU_UNTITLED>#7"}));
    model.updateMenuTitle(7, "Report");
    // A null title leaves the earlier one in place, so the entry still reads "Report" below.
    model.updateMenuTitle(7, nullptr);
    // Hiding only sets a flag: the entry keeps its place at index 0, and anything that shows the
    // menu has to skip it. Only destroyMenu takes it out, together with the window's items.
    model.menuVisibility(5, false);
    EXPECT_TRUE((*model.windowMenu())[0].hidden);
    EXPECT_EQ((*model.windowMenu())[1].title, "Report");
    model.destroyMenu(5);
    EXPECT_EQ(Titles(model.windowMenu()), (std::vector<std::string>{"Report#7"}));
    EXPECT_EQ(model.windowItems(5), nullptr);

    // With App alone there is no File or Edit to drop, so the first window takes the main menu
    // from one entry to two.
    NativeMenuModel bare(Localized, {Top(0, "App")});
    bare.updateMenuTitle(5, "before any window"); // nothing to change
    bare.initMenu(true, 1);
    EXPECT_EQ(bare.mainMenu().size(), 2u);
}

TEST_F(MenuModel, ItemsInsertedReplacedAndDeleted)
{
    const tagMENUITEMINFOW move = Text(0xFFFA, L"&Move"), twoAmps = Text(0x100, L"Save &&As"), separator = [] {
        tagMENUITEMINFOW s;
        s.fType = NativeMenuModel::SeparatorType;
        return s;
    }();
    // A type that is neither plain text nor a separator. The model shows no such item, so
    // replacing an item with it acts as a removal.
    const tagMENUITEMINFOW unknownType = [] {
        tagMENUITEMINFOW s = Text(0x200, L"Bitmap");
        s.fType = 0x4;
        return s;
    }();
    // The steps run in order on one model, and each expected list is the starting point of the
    // next step, so rows cannot be moved or dropped alone.
    struct Step {
        const char* what;
        bool replace;
        unsigned int item;
        bool byPosition;
        const tagMENUITEMINFOW* info;
        std::vector<std::string> after;
    } steps[] = {
        {"by an absent command id: at the top", false, 0x9999, false, &move, {"Move#65530", "Restore#65529", "Close#65534"}},
        {"before a command id", false, 0xFFFE, false, &separator, {"Move#65530", "Restore#65529", "-", "Close#65534"}},
        {"past the end appends", false, 40, true, &twoAmps, {"Move#65530", "Restore#65529", "-", "Close#65534", "Save &As#256"}},
        {"replace by position keeps the place", true, 1, true, &twoAmps, {"Move#65530", "Save &As#256", "-", "Close#65534", "Save &As#256"}},
        {"replace with another type removes", true, 0xFFFA, false, &unknownType, {"Save &As#256", "-", "Close#65534", "Save &As#256"}},
        {"no description inserts nothing", false, 0, true, nullptr, {"Save &As#256", "-", "Close#65534", "Save &As#256"}},
    };
    for (const Step& s : steps) {
        // The fourth step puts "Save &As" over Restore at position 1, which leaves two items with
        // id 0x100 (256): the model accepts duplicate ids. The fifth finds Move by its id 0xFFFA
        // and shortens the list from five to four.
        model.updateMenuItem(5, s.replace, s.item, s.byPosition, s.info);
        EXPECT_EQ(Titles(model.windowItems(5)), s.after) << s.what;
    }
    // Position 1 is the separator. After it goes, 0xFFFE without ByPosition is taken as a command
    // id and removes Close; 0x4242 matches no item and changes nothing.
    model.updateMenuDelete(5, 1, NativeMenuModel::ByPosition);
    model.updateMenuDelete(5, 9, NativeMenuModel::ByPosition); // past the end: nothing
    model.updateMenuDelete(5, 0xFFFE, 0);
    model.updateMenuDelete(5, 0x4242, 0);
    EXPECT_EQ(Titles(model.windowItems(5)), (std::vector<std::string>{"Save &As#256", "Save &As#256"}));
    // An update for an unknown window must not create an item list for it as a side effect.
    model.updateMenuItem(9, false, 0, true, &move); // no such window
    EXPECT_EQ(model.windowItems(9), nullptr);
}

TEST_F(MenuModel, EnablingSetsTheTargetAndCheckingTheState)
{
    // Grayed and Disabled have the same effect, and a call with neither flag enables the item
    // again. Each disabling row is followed by one that undoes it, by command id for the first
    // item and by position for the second.
    struct Case {
        unsigned int item, flags;
        bool enabled;
    } cases[] = {
        {0xFFF9, NativeMenuModel::Grayed, false},
        {0xFFF9, 0, true},
        {1, NativeMenuModel::ByPosition | NativeMenuModel::Disabled, false},
        {1, NativeMenuModel::ByPosition, true},
    };
    for (const Case& c : cases) {
        model.updateMenuEnable(5, c.item, c.flags);
        // Maps the case back to a list index: item 1 is a position, while 0xFFF9 is the id of the
        // item at index 0.
        const NativeMenuItem& item = (*model.windowItems(5))[c.item == 1 ? 1 : 0];
        EXPECT_EQ(item.enabled, c.enabled) << c.item << " " << c.flags;
        EXPECT_EQ(item.targeted, c.enabled) << c.item << " " << c.flags;
    }
    model.updateMenuChecked(5, 0xFFFE, NativeMenuModel::Checked);
    EXPECT_TRUE((*model.windowItems(5))[1].checked);
    // Leaving out Checked clears the mark. The same item is reached by id first and by position
    // second.
    model.updateMenuChecked(5, 1, NativeMenuModel::ByPosition);
    EXPECT_FALSE((*model.windowItems(5))[1].checked);
    // Naming a default item changes neither titles, ids nor order.
    model.updateMenuDefault(5, 0, 1);
    EXPECT_EQ(Titles(model.windowItems(5)), (std::vector<std::string>{"Restore#65529", "Close#65534"}));
}

TEST(MenuSelection, WhatAChoiceSends)
{
    // A parent of -1 is the tag of the windows menu, and then the tag is a window id. With any
    // other parent, that parent is the window and the tag is the command. Of the ids tried above
    // 0xEFFF, only 0xFFF9 and 0xFFFE get through.
    struct Case {
        int parent, tag;
        std::optional<MenuRequest> sent;
    } cases[] = {
        {-1, 5, MenuRequest{5, 0xFFF7}},        // a window entry activates its window
        {5, 0xFFF9, MenuRequest{5, 0xFFF9}},    // restore
        {5, 0xFFFE, MenuRequest{5, 0xFFFE}},    // close
        {5, 0xFFF8, std::nullopt},
        {5, 0xFFFF, std::nullopt},
        {5, 0xEFFF, MenuRequest{5, 0xEFFF}},    // host command ids up to 0xEFFF
        {5, 0x10, MenuRequest{5, 0x10}},
        {5, 0xF000, std::nullopt},
        {5, -3, MenuRequest{5, 0xFFFFFFFDu}},   // negative as signed: at most 0xEFFF
    };
    for (const Case& c : cases) {
        std::vector<MenuRequest> sent;
        MenuHandler handler([&](const MenuRequest& r) { sent.push_back(r); });
        handler.menuSelected(c.parent, c.tag);
        EXPECT_EQ(sent.size(), c.sent ? 1u : 0u) << c.parent << " " << c.tag;
        // The size check above does not stop the test, so this guard keeps a failed case from
        // reading an empty vector.
        if (c.sent && !sent.empty()) {
            EXPECT_EQ(sent[0], *c.sent) << c.tag;
        }
    }
    MenuHandler noComponent(nullptr);
    noComponent.menuSelected(-1, 5); // nothing to send to
}

} // namespace

namespace {

// What shows the menu hears of each entry that goes, once, and of nothing else.
TEST_F(MenuModel, TheRemovalOfAnEntryIsToldToItsHandler)
{
    std::vector<int> removed;
    model.setEntryRemovedHandler([&](int windowId) { removed.push_back(windowId); });
    model.initMenu(true, 6);
    // Window 7 never gets an entry, so destroying it below reports nothing.
    model.initMenu(false, 7);
    model.destroyMenu(7);
    // The tag of the windows menu itself is not a window entry: it must neither be reported nor
    // take the menu away.
    model.destroyMenu(NativeMenuModel::VLMenuTag);
    model.destroyMenu(5);
    // The entry is already gone, so the second call must stay silent; otherwise the list would
    // hold 5 twice.
    model.destroyMenu(5);
    EXPECT_EQ(removed, std::vector<int>{5});
    EXPECT_EQ(Titles(model.windowMenu()), std::vector<std::string>{"<APP_MENU_UNTITLED>#6"});
}

} // namespace
