/*
 * Fills the table of factories and functions through which the display component reaches SDL, and
 * registers it. The full device starts as a copy of the services-only one and adds the window
 * kinds, so a service set in SDLServicesDevice() reaches both registrations. Each factory call
 * makes a new object and hands back a bare pointer.
 */
#include "dc/SDL/SDLPresentationKinds.h"

#include <SDL.h>

#include "dc/DCCursorFactory.h"
#include "dc/SDL/BatchEventPump.h"
#include "dc/SDL/CapsLockState.h"
#include "dc/SDL/CursorSDL.h"
#include "dc/SDL/KeyboardMAC.h"
#include "dc/SDL/LayeredScreenOverlay.h"
#include "dc/SDL/MenuPopup.h"
#include "dc/SDL/SDLDisplayBounds.h"
#include "dc/SDL/WindowSDL.h"
#include "dc/SDL/ZManagerSDL.h"
#include "dc/SDL/gfxBackingStoreSDL.h"

DCPresentationDevice SDLServicesDevice()
{
    DCPresentationDevice device;
    device.setupKeyMapping = KeyboardMAC::setupKeyMappingFile;
    device.startKeyboard = KeyboardMAC::initializeKeyboard;
    device.capsLockOn = DCIsCapsLockOn;
    device.pumpBatchEvents = DCPumpBatchEvents;
    device.displayBounds = &SDLDisplayBounds();
    return device;
}

DCPresentationDevice SDLPresentationDevice()
{
    // The device carries only a pointer to the overlay, so the overlay has static storage and
    // outlives the copies of the device that are returned and registered.
    static SDLScreenOverlay overlay;
    DCPresentationDevice device = SDLServicesDevice();
    device.window = []() -> AbstractWindow* { return new WindowSDL(); };
    device.backingStore = []() -> AbstractgfxBackingStore* { return new gfxBackingStoreSDL(); };
    device.zManager = []() -> ZManager* { return new ZManagerSDL(); };
    device.keyboard = []() -> AbstractDCKeyboard* { return new KeyboardMAC(); };
    device.cursorFactory = []() -> DCCursorFactory* { return new CursorFactory<CursorSDL>(); };
    // The hint is set when this handler is called, not when the device is built.
    device.initAppHandler = [] {
        // A click on an inactive window both activates it and reaches the host.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    };
    device.openMenuPopup = openWindowMenuPopup;
    device.screenOverlay = &overlay;
    return device;
}

void RegisterSDLPresentationKinds() { RegisterDCPresentationDevice(SDLPresentationDevice()); }

void RegisterSDLServices() { RegisterDCPresentationDevice(SDLServicesDevice()); }
