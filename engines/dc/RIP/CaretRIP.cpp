/*
 * Supplies the display's caret factory with CaretRIP, a new object per call.
 */
#include "dc/RIP/CaretRIP.h"

#include "dc/DCObjectFactory.h"

AbstractDCCaret* CreateDCCaret() { return new CaretRIP(); }
