#pragma once
// Factory functions that make the client's concrete display objects for the abstract display
// types; each returns a new, default-constructed object that the caller initialises and owns.
// Each is defined beside the class it makes, or in DCObjectFactory.cpp until that class exists.

class AbstractDCCaret;
class AbstractDCKeyboard;
class AbstractgfxBackingStore;
class AbstractgfxFontClient;
class AbstractgfxGraphics;
class AbstractgfxSurface;
class AbstractWindow;
class ZManager;

AbstractDCCaret* CreateDCCaret();
AbstractDCKeyboard* CreateDCKeyboard();
AbstractgfxBackingStore* CreateDCgfxBackingStore();
AbstractgfxFontClient* CreateDCgfxFontClient();
AbstractgfxGraphics* CreateDCgfxGraphics();
AbstractgfxSurface* CreateDCgfxSurface();
AbstractWindow* CreateDCWindow();
ZManager* CreateZManager();
