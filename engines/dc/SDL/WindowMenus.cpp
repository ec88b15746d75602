#include "dc/SDL/WindowMenus.h"

#include "dc/SDL/MenuPopup.h"
#include "platform/bundle/LocalizedString.h"

namespace {

NativeMenuModel made()
{
    NativeMenuModel menus([](const char* key) {
        char text[500];
        nativeLocalizedString(key, text, sizeof text);
        return std::string(text);
    });
    // The popup stops offering the choices of a window that the host has destroyed.
    menus.setEntryRemovedHandler(MenuPopup::entryRemoved);
    return menus;
}

} // namespace

NativeMenuModel& DCWindowMenus()
{
    static NativeMenuModel menus = made();
    return menus;
}
