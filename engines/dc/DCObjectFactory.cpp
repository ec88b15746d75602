#include "dc/DCObjectFactory.h"

#include "dc/AbstractDCKeyboard.h"
#include "dc/AbstractgfxBackingStore.h"

// The keyboard mapping and the SDL backing store make these two; until they do, a session has
// neither, and its state works without them.
AbstractDCKeyboard* CreateDCKeyboard() { return nullptr; }
AbstractgfxBackingStore* CreateDCgfxBackingStore() { return nullptr; }
