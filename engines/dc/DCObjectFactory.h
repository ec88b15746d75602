#pragma once
// Factory functions that make the client's concrete display objects for the abstract display
// types; each returns a new, default-constructed object that the caller initialises and owns.
// Each is defined beside the class it makes, or in DCObjectFactory.cpp when the kind depends on
// whether the display is shown.

class AbstractDCCaret;
class AbstractDCKeyboard;
class AbstractgfxBackingStore;
class AbstractgfxFontClient;
class AbstractgfxGraphics;
class AbstractgfxSurface;
class AbstractWindow;
class DCCursorFactory;
class ZManager;

AbstractDCCaret* CreateDCCaret();
AbstractDCKeyboard* CreateDCKeyboard();
AbstractgfxBackingStore* CreateDCgfxBackingStore();
AbstractgfxFontClient* CreateDCgfxFontClient();
AbstractgfxGraphics* CreateDCgfxGraphics();
AbstractgfxSurface* CreateDCgfxSurface();
AbstractWindow* CreateDCWindow();
ZManager* CreateZManager();
// The cursor factory of a new session's cursor manager.
DCCursorFactory* CreateDCCursorFactory();
// Lets the presentation layer install its handler of screen-change notices (with each new object
// model); nothing while headless.
void nativeInitAppHandler();

// The kinds the presentation layer shows: windows, the backing store, the stacking-order manager,
// the keyboard mapping, cursors and the screen-change handler. Registered once at start, before
// any session; a maker left null keeps the headless kind (no keyboard, nothing installed).
struct DCNativeMakers {
    AbstractWindow* (*window)() = nullptr;
    AbstractgfxBackingStore* (*backingStore)() = nullptr;
    ZManager* (*zManager)() = nullptr;
    AbstractDCKeyboard* (*keyboard)() = nullptr;
    DCCursorFactory* (*cursorFactory)() = nullptr;
    void (*initAppHandler)() = nullptr;
};
void SetDCNativeMakers(const DCNativeMakers& makers);

// Process-wide: while headless (tests, fuzz targets, benchmarks) the makers above give the software
// kinds whatever is registered, and no window reaches the screen. Off at start.
void SetDCHeadless(bool headless);
bool IsDCHeadless();
