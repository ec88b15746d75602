#pragma once
// The host's window menus as one menu tree of the application: under the main menu's "VL Menu"
// item (tag -1) hangs the windows menu, with one entry per host window that has a system menu
// (tag = the window id), whose submenu mirrors that window's system menu as the host describes
// it. The tree is plain data; the menu bar or popup that shows it reads it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dc/DCMenuItemInfo.h"


struct NativeMenuItem {
    int tag = 0;
    std::string title;
    bool enabled = true;
    bool targeted = true; // its choice reaches the menu handler
    bool checked = false;
    bool separator = false;
    bool hidden = false;
    std::optional<std::vector<NativeMenuItem>> submenu;
};

class NativeMenuModel {
public:
    static constexpr int VLMenuTag = -1;
    // Flags of the host's menu operations.
    static constexpr unsigned int ByPosition = 0x400;
    static constexpr unsigned int Grayed = 0x1;
    static constexpr unsigned int Disabled = 0x2;
    static constexpr unsigned int Checked = 0x8;
    static constexpr unsigned int SeparatorType = 0x800;

    // localized gives the texts of "APP_MENU_WINDOWS" and "APP_MENU_UNTITLED"; mainMenu is the
    // application's main menu before the first window.
    explicit NativeMenuModel(std::function<std::string(const char* key)> localized,
                             std::vector<NativeMenuItem> mainMenu = {});

    // Every new window: the first call makes the windows menu (removing main-menu items 1 and 2
    // where they exist); a window with a system menu gets an entry.
    void initMenu(bool hasSystemMenu, int windowId);
    // Removes the window's entry; the handler of removed entries then hears of it.
    void destroyMenu(int windowId);
    // Told the window id of each entry that destroyMenu removes (what shows the menu follows it).
    void setEntryRemovedHandler(std::function<void(int windowId)> handler) { m_entryRemoved = std::move(handler); }
    void menuVisibility(int windowId, bool visible);
    void updateMenuTitle(int windowId, const char* title);
    // Of the item's description the type (0 text, 0x800 separator), the command id and the text
    // are read.
    void updateMenuItem(int windowId, bool replace, unsigned int item, bool byPosition, const tagMENUITEMINFOW* info);
    void updateMenuDelete(int windowId, unsigned int item, unsigned int flags);
    void updateMenuEnable(int windowId, unsigned int item, unsigned int flags);
    void updateMenuChecked(int windowId, unsigned int item, unsigned int flags);
    // Finds the item and changes nothing: these menus have no default item.
    void updateMenuDefault(int windowId, unsigned int item, unsigned int byPosition);

    const std::vector<NativeMenuItem>& mainMenu() const { return m_mainMenu; }
    // The windows menu's items (the window entries); null before the first window.
    const std::vector<NativeMenuItem>* windowMenu() const;
    // The windows menu's own title (the text of "APP_MENU_WINDOWS"); empty before the first window.
    const std::string& windowMenuTitle() const { return m_windowMenuTitle; }
    // The mirrored items of the window's entry; null without an entry.
    const std::vector<NativeMenuItem>* windowItems(int windowId) const;

private:
    NativeMenuItem* entry(int windowId);
    std::vector<NativeMenuItem>* items(int windowId);
    // The index of the item found by position or by command id in the window's items.
    std::optional<std::size_t> find(const std::vector<NativeMenuItem>& items, unsigned int item, bool byPosition) const;

    std::function<std::string(const char*)> m_localized;
    std::vector<NativeMenuItem> m_mainMenu;
    std::string m_windowMenuTitle;
    bool m_made = false;
    std::function<void(int)> m_entryRemoved;
};

// The request a chosen item sends: the window and the window request code or host command id.
struct MenuRequest {
    int windowId;
    unsigned int code;
    bool operator==(const MenuRequest&) const = default;
};

// The action of every mirrored item and window entry.
class MenuHandler {
public:
    static constexpr unsigned int ActivateRequest = 0xFFF7;

    // send is the current event session's display component's window request; null when there
    // is none.
    explicit MenuHandler(std::function<void(const MenuRequest&)> send) : m_send(std::move(send)) {}

    // The user chose the item tagged itemTag under the item tagged parentTag.
    void menuSelected(int parentTag, int itemTag) const;
    // What such a choice sends, if anything.
    static std::optional<MenuRequest> requestFor(int parentTag, int itemTag);

private:
    std::function<void(const MenuRequest&)> m_send;
};
