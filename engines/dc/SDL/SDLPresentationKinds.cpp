#include "dc/SDL/SDLPresentationKinds.h"

#include <SDL.h>

#include "dc/DCCursorFactory.h"
#include "dc/DCObjectFactory.h"
#include "dc/SDL/BatchEventPump.h"
#include "dc/SDL/CapsLockState.h"
#include "dc/SDL/CursorSDL.h"
#include "dc/SDL/KeyboardMAC.h"
#include "dc/SDL/LayeredScreenOverlay.h"
#include "dc/SDL/MenuPopup.h"
#include "dc/SDL/MenuPopupHook.h"
#include "dc/SDL/SDLDisplayBounds.h"
#include "dc/SDL/WindowSDL.h"
#include "dc/SDL/ZManagerSDL.h"
#include "dc/SDL/gfxBackingStoreSDL.h"

namespace {

void addServices(DCNativeMakers& makers)
{
    makers.setupKeyMapping = KeyboardMAC::setupKeyMappingFile;
    makers.startKeyboard = KeyboardMAC::initializeKeyboard;
    makers.capsLockOn = DCIsCapsLockOn;
    makers.pumpBatchEvents = DCPumpBatchEvents;
    makers.displayBounds = SDLDisplayBounds;
}

} // namespace

void RegisterSDLServices()
{
    DCNativeMakers makers;
    addServices(makers);
    SetDCNativeMakers(makers);
}

void RegisterSDLPresentationKinds()
{
    DCNativeMakers makers;
    addServices(makers);
    makers.window = []() -> AbstractWindow* { return new WindowSDL(); };
    makers.zManager = []() -> ZManager* { return new ZManagerSDL(); };
    makers.backingStore = []() -> AbstractgfxBackingStore* { return new gfxBackingStoreSDL(); };
    makers.keyboard = []() -> AbstractDCKeyboard* { return new KeyboardMAC(); };
    makers.cursorFactory = []() -> DCCursorFactory* { return new CursorFactory<CursorSDL>(); };
    makers.initAppHandler = [] {
        // A click on an inactive window both activates it and reaches the host.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    };
    SetDCNativeMakers(makers);
    static SDLScreenOverlay overlay;
    SetDCScreenOverlay(&overlay);
    SetDCMenuPopupOpener(openWindowMenuPopup);
}
