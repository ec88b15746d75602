#pragma once
// Factory functions that make the client's concrete display objects for the abstract display
// types; each returns a new, default-constructed object that the caller initialises and owns.
// Each is defined beside the class it makes, or in DCObjectFactory.cpp when the kind depends on
// whether the display is shown: the kinds of the registered presentation device
// (DCPresentationDevice.h) unless headless, else the software ones.

class AbstractDCCaret;
class AbstractDCKeyboard;
class AbstractgfxBackingStore;
class AbstractgfxFontClient;
class AbstractgfxGraphics;
class AbstractgfxSurface;
class AbstractWindow;
class DCCursorFactory;
class IDCScreenOverlay;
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

// The registered device's services (DCPresentationDevice.h). Unlike the kinds they do not turn
// headless with SetDCHeadless; where none is registered each gives the answer in brackets.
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
// The presentation layer's source of the displays' bounds (null).
IDisplayBounds* nativeDisplayBounds();
// The overlay of a loose-window session's screen outlines (null: outlines are not shown).
IDCScreenOverlay* nativeScreenOverlay();
// Opens the client's own menu; main thread only (nothing).
void nativeOpenMenuPopup();

// Process-wide: while headless (tests, fuzz targets, benchmarks) the makers above give the software
// kinds whatever is registered, and no window reaches the screen. Off at start.
void SetDCHeadless(bool headless);
bool IsDCHeadless();
