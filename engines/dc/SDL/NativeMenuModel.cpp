/*
 * Keeps a tree of menu items that mirrors the host's window menus, and turns a chosen item into a
 * request. The first initMenu call builds the windows menu that the window entries hang from, so
 * it comes before any update. An update looks up the window's entry, takes its submenu and lets
 * find pick the position; where one of these is absent, it mostly returns without effect.
 * MenuHandler reads no tree: the two tags of the choice are all it needs.
 */
#include "dc/SDL/NativeMenuModel.h"

#include "dc/WcharToUTF8.h"

#include <algorithm>

namespace {

// The host's item text in UTF-8 without its first "&" (so "&&" keeps one).
std::string MenuTitle(const wchar_t* text)
{
    std::string title(wchar_to_UTF8(text, nullptr), '\0');
    wchar_to_UTF8(text, title.data());
    if (const auto amp = title.find('&'); amp != std::string::npos)
        title.erase(amp, 1);
    return title;
}

} // namespace

NativeMenuModel::NativeMenuModel(std::function<std::string(const char*)> localized, std::vector<NativeMenuItem> mainMenu)
    : m_localized(std::move(localized)), m_mainMenu(std::move(mainMenu))
{
}

void NativeMenuModel::initMenu(bool hasSystemMenu, int windowId)
{
    if (!m_made) {
        m_made = true;
        // Index 1 is erased twice because the next item slides into it: A, B, C, D becomes A, D.
        // The size test ends the loop early on a shorter menu and keeps item 0.
        for (int i = 0; i < 2 && m_mainMenu.size() > 1; ++i)
            m_mainMenu.erase(m_mainMenu.begin() + 1);
        NativeMenuItem vlMenu;
        vlMenu.tag = VLMenuTag;
        vlMenu.title = "VL Menu";
        vlMenu.targeted = false;
        // The submenu is empty but present: windowMenu passes over an item without one, and the
        // entry added below is pushed through that lookup.
        vlMenu.submenu.emplace();
        m_mainMenu.push_back(std::move(vlMenu));
        m_windowMenuTitle = m_localized("APP_MENU_WINDOWS");
    }
    if (!hasSystemMenu)
        return;
    NativeMenuItem window;
    window.tag = windowId;
    window.title = m_localized("APP_MENU_UNTITLED");
    window.submenu.emplace();
    items(VLMenuTag)->push_back(std::move(window));
}

const std::vector<NativeMenuItem>* NativeMenuModel::windowMenu() const
{
    for (const NativeMenuItem& item : m_mainMenu)
        if (item.tag == VLMenuTag && item.submenu)
            return &*item.submenu;
    return nullptr;
}

// The pointer leads into the windows menu's vector, so adding or removing an entry can invalidate
// it. Use it at once and don't store it.
NativeMenuItem* NativeMenuModel::entry(int windowId)
{
    auto* menu = const_cast<std::vector<NativeMenuItem>*>(windowMenu());
    if (menu == nullptr)
        return nullptr;
    const auto found = std::find_if(menu->begin(), menu->end(), [&](const NativeMenuItem& i) { return i.tag == windowId; });
    return found == menu->end() ? nullptr : &*found;
}

// The tag -1 yields the windows menu itself, whose elements are window entries. The update methods
// rule that tag out first, so that a host item operation can't edit the entries.
std::vector<NativeMenuItem>* NativeMenuModel::items(int windowId)
{
    if (windowId == VLMenuTag)
        return const_cast<std::vector<NativeMenuItem>*>(windowMenu());
    NativeMenuItem* window = entry(windowId);
    return window != nullptr && window->submenu ? &*window->submenu : nullptr;
}

const std::vector<NativeMenuItem>* NativeMenuModel::windowItems(int windowId) const
{
    return windowId == VLMenuTag ? nullptr : const_cast<NativeMenuModel*>(this)->items(windowId);
}

// A position counts separators, a command id skips them: a separator keeps the default tag 0 and
// would otherwise match a search for id 0.
std::optional<std::size_t> NativeMenuModel::find(const std::vector<NativeMenuItem>& list, unsigned int item,
                                                 bool byPosition) const
{
    if (byPosition)
        return item < list.size() ? std::optional<std::size_t>(item) : std::nullopt;
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const NativeMenuItem& i) { return !i.separator && i.tag == static_cast<int>(item); });
    return found == list.end() ? std::nullopt : std::optional<std::size_t>(found - list.begin());
}

void NativeMenuModel::destroyMenu(int windowId)
{
    auto* menu = const_cast<std::vector<NativeMenuItem>*>(windowMenu());
    if (menu == nullptr || windowId == VLMenuTag)
        return;
    // The handler runs after the erase, so it already sees the menu without the entry, and it
    // isn't called when nothing matched.
    if (std::erase_if(*menu, [&](const NativeMenuItem& i) { return i.tag == windowId; }) != 0 && m_entryRemoved)
        m_entryRemoved(windowId);
}

void NativeMenuModel::menuVisibility(int windowId, bool visible)
{
    if (NativeMenuItem* window = windowId == VLMenuTag ? nullptr : entry(windowId))
        window->hidden = !visible;
}

void NativeMenuModel::updateMenuTitle(int windowId, const char* title)
{
    NativeMenuItem* window = windowId == VLMenuTag ? nullptr : entry(windowId);
    if (window != nullptr && title != nullptr)
        window->title = title;
}

void NativeMenuModel::updateMenuItem(int windowId, bool replace, unsigned int item, bool byPosition,
                                     const tagMENUITEMINFOW* info)
{
    std::vector<NativeMenuItem>* list = windowId == VLMenuTag ? nullptr : items(windowId);
    if (list == nullptr)
        return;
    // For a list of three, position 7 gives index 3, the end. A command id that isn't found gives
    // index 0, so the new item goes to the front.
    const std::optional<std::size_t> found = find(*list, item, byPosition);
    // An index past the end appends.
    std::size_t index = found ? *found : byPosition ? std::min<std::size_t>(item, list->size()) : 0;
    // The erase leaves index unchanged, so the new item takes the place of the old one.
    if (replace && found)
        list->erase(list->begin() + static_cast<std::ptrdiff_t>(*found));
    if (info == nullptr)
        return;
    NativeMenuItem made;
    if (info->fType == SeparatorType) {
        made.separator = true;
        made.targeted = false;
    } else if (info->fType == 0) {
        made.title = MenuTitle(info->dwTypeData);
        made.tag = static_cast<int>(info->wID);
    } else {
        return;
    }
    index = std::min(index, list->size());
    list->insert(list->begin() + static_cast<std::ptrdiff_t>(index), std::move(made));
}

void NativeMenuModel::updateMenuDelete(int windowId, unsigned int item, unsigned int flags)
{
    std::vector<NativeMenuItem>* list = windowId == VLMenuTag ? nullptr : items(windowId);
    if (list == nullptr)
        return;
    if (const auto found = find(*list, item, (flags & ByPosition) != 0))
        list->erase(list->begin() + static_cast<std::ptrdiff_t>(*found));
}

void NativeMenuModel::updateMenuEnable(int windowId, unsigned int item, unsigned int flags)
{
    std::vector<NativeMenuItem>* list = windowId == VLMenuTag ? nullptr : items(windowId);
    if (list == nullptr)
        return;
    // Either bit disables the item, and flags with neither enable it again. For example, 0x401
    // disables the item at a position, while 0x400 enables it.
    if (const auto found = find(*list, item, (flags & ByPosition) != 0)) {
        const bool enabled = (flags & (Disabled | Grayed)) == 0;
        (*list)[*found].enabled = enabled;
        (*list)[*found].targeted = enabled;
    }
}

void NativeMenuModel::updateMenuChecked(int windowId, unsigned int item, unsigned int flags)
{
    std::vector<NativeMenuItem>* list = windowId == VLMenuTag ? nullptr : items(windowId);
    if (list == nullptr)
        return;
    if (const auto found = find(*list, item, (flags & ByPosition) != 0))
        (*list)[*found].checked = (flags & Checked) != 0;
}

void NativeMenuModel::updateMenuDefault(int, unsigned int, unsigned int) {}

// Under the windows menu the item tag is a window id, so the choice activates that window.
// Elsewhere the parent tag is the window and the item tag the code: 0xEFFF and 0xFFF9 pass, but
// 0xF000 to 0xFFF8 give nothing, which keeps a mirrored item from sending ActivateRequest.
std::optional<MenuRequest> MenuHandler::requestFor(int parentTag, int itemTag)
{
    if (parentTag == NativeMenuModel::VLMenuTag)
        return MenuRequest{itemTag, ActivateRequest};
    const auto code = static_cast<unsigned int>(itemTag);
    if ((code >= 0xFFF9 && code <= 0xFFFE) || itemTag <= 0xEFFF)
        return MenuRequest{parentTag, code};
    return std::nullopt;
}

void MenuHandler::menuSelected(int parentTag, int itemTag) const
{
    if (!m_send)
        return;
    if (const auto request = requestFor(parentTag, itemTag))
        m_send(*request);
}
