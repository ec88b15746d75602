/*
 * Keeps one function pointer, null until an opener is installed, and calls it on request.
 */
#include "dc/SDL/MenuPopupHook.h"

namespace {
DCMenuPopupOpener installed = nullptr;
}

DCMenuPopupOpener SetDCMenuPopupOpener(DCMenuPopupOpener opener)
{
    const DCMenuPopupOpener previous = installed;
    installed = opener;
    return previous;
}

void openMenuPopup()
{
    if (installed != nullptr)
        installed();
}
