#include "dc/SDL/SDLPresentationKinds.h"

#include "dc/DCCursorFactory.h"
#include "dc/DCObjectFactory.h"
#include "dc/SDL/CursorSDL.h"
#include "dc/SDL/gfxBackingStoreSDL.h"

void RegisterSDLPresentationKinds()
{
    DCNativeMakers makers;
    makers.backingStore = []() -> AbstractgfxBackingStore* { return new gfxBackingStoreSDL(); };
    makers.cursorFactory = []() -> DCCursorFactory* { return new CursorFactory<CursorSDL>(); };
    SetDCNativeMakers(makers);
}
