#pragma once
// The host's operations on a window's system menu: item is a command id, or a position where the
// flags (or the by-position argument) say so. Windows with a native menu entry implement it.

struct tagMENUITEMINFOW;

class DCSystemMenu {
public:
    virtual ~DCSystemMenu() = default;

    virtual void DCInsertMenuItem(unsigned int item, bool byPosition, tagMENUITEMINFOW* info) = 0;
    virtual void DCSetMenuItemInfo(unsigned int item, bool byPosition, tagMENUITEMINFOW* info) = 0;
    virtual void DCDeleteMenuItem(unsigned int item, unsigned int flags) = 0;
    virtual void DCRemoveMenuItem(unsigned int item, unsigned int flags) = 0;
    virtual void DCEnableMenuItem(unsigned int item, unsigned int flags) = 0;
    virtual void DCCheckMenuItem(unsigned int item, unsigned int flags) = 0;
    virtual void DCSetMenuDefaultItem(unsigned int item, unsigned int byPosition) = 0;
};
