#include "dc/SDL/WindowMenus.h"

#include "platform/bundle/LocalizedString.h"

NativeMenuModel& DCWindowMenus()
{
    static NativeMenuModel menus([](const char* key) {
        char text[500];
        nativeLocalizedString(key, text, sizeof text);
        return std::string(text);
    });
    return menus;
}
