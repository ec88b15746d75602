#pragma once
// The presentation layer as the display sees it: one table of the kinds it makes and the services
// it gives, in the manner of a video driver's function table. The program registers it once at
// its start, before any session; the display reads it through DCObjectFactory.h.

class AbstractDCKeyboard;
class AbstractgfxBackingStore;
class AbstractWindow;
class DCCursorFactory;
class IDCScreenOverlay;
class IDisplayBounds;
class ZManager;

// An entry left null keeps the headless kind or answer of its reader in DCObjectFactory.h.
struct DCPresentationDevice {
    // Kinds, made only while the display is not headless (SetDCHeadless): host windows, the
    // backing store, the stacking-order keeper, the keyboard mapping, the cursors, and the handler
    // of screen changes installed with each new object model.
    AbstractWindow* (*window)() = nullptr;
    AbstractgfxBackingStore* (*backingStore)() = nullptr;
    ZManager* (*zManager)() = nullptr;
    AbstractDCKeyboard* (*keyboard)() = nullptr;
    DCCursorFactory* (*cursorFactory)() = nullptr;
    void (*initAppHandler)() = nullptr;

    // Services, given headless or not: the key-mapping file, the keyboard's start, the Caps Lock
    // state, the event pump of a long batch, the client's own menu (the keyboard's menu chord).
    bool (*setupKeyMapping)() = nullptr;
    bool (*startKeyboard)(unsigned int sessionId, wchar_t* layoutText, wchar_t* layoutId) = nullptr;
    bool (*capsLockOn)() = nullptr;
    void (*pumpBatchEvents)() = nullptr;
    void (*openMenuPopup)() = nullptr;
    // Objects that live as long as the process (not owned): the displays' bounds, and the overlay
    // that shows a loose-window session's screen outlines.
    IDisplayBounds* displayBounds = nullptr;
    IDCScreenOverlay* screenOverlay = nullptr;
};

// Makes the device the registered one, in place of the whole device before it, which it returns;
// nothing of the earlier device stays. Main thread, before any session or with none running. The
// program registers once; a test may register a device of its own and put the earlier one back.
// The displays' bounds alone are replaced with SetDisplayBounds (DisplayBounds.h), tests only.
DCPresentationDevice RegisterDCPresentationDevice(const DCPresentationDevice& device);
