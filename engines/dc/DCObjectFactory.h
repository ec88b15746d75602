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
class IDisplayBounds;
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
// the keyboard mapping, cursors and the screen-change handler; and what the display component
// takes from it besides: the key-mapping file, the keyboard's start, the Caps Lock state, the
// event pump of a long batch and the displays' bounds. Registered once at program start, before
// any session; a maker left null keeps the headless kind (no keyboard, nothing installed), and a
// service left null gives the headless answer of its function below.
struct DCNativeMakers {
    AbstractWindow* (*window)() = nullptr;
    AbstractgfxBackingStore* (*backingStore)() = nullptr;
    ZManager* (*zManager)() = nullptr;
    AbstractDCKeyboard* (*keyboard)() = nullptr;
    DCCursorFactory* (*cursorFactory)() = nullptr;
    void (*initAppHandler)() = nullptr;
    bool (*setupKeyMapping)() = nullptr;
    bool (*startKeyboard)(unsigned int sessionId, wchar_t* layoutText, wchar_t* layoutId) = nullptr;
    bool (*capsLockOn)() = nullptr;
    void (*pumpBatchEvents)() = nullptr;
    IDisplayBounds& (*displayBounds)() = nullptr;
};
void SetDCNativeMakers(const DCNativeMakers& makers);

// The registered services. Unlike the kinds they do not turn headless with SetDCHeadless; where
// none is registered each gives the answer in brackets.
// Reads the key-mapping file once (false).
bool nativeSetupKeyMapping();
// The session's layout text and the key mapping's layout id into the shell's buffers of
// DCSystemInfo's lengths (both empty, false).
bool nativeStartKeyboard(unsigned int sessionId, wchar_t* layoutText, wchar_t* layoutId);
// Whether Caps Lock is on (off).
bool nativeCapsLockOn();
// Hands the user's events to the input handlers between two requests of a long batch; main
// thread only (nothing).
void nativePumpBatchEvents();
// The presentation layer's source of the displays' bounds; null when none is registered.
IDisplayBounds* nativeDisplayBounds();

// Process-wide: while headless (tests, fuzz targets, benchmarks) the makers above give the software
// kinds whatever is registered, and no window reaches the screen. Off at start.
void SetDCHeadless(bool headless);
bool IsDCHeadless();
