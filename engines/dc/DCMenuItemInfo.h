#pragma once
// The host's description of a menu item (the Windows menu item record), as the display component
// fills it from request 5 and the window menus read it.

class AbstractgfxSurface;

struct tagMENUITEMINFOW {
    unsigned int cbSize = 0;
    unsigned int fMask = 0;
    unsigned int fType = 0;  // 0 text, 0x800 separator
    unsigned int fState = 0;
    unsigned int wID = 0;  // the command id
    AbstractgfxSurface* hbmpChecked = nullptr;
    AbstractgfxSurface* hbmpUnchecked = nullptr;
    unsigned long dwItemData = 0;
    const wchar_t* dwTypeData = nullptr;  // the text, or null
    unsigned int cch = 0;                 // the text's length as the host gave it
};
