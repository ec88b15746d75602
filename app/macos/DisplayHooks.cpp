#include "app/macos/DisplayHooks.h"

#include "clwdll/MAC/BaseWindowRequest.h"
#include "dc/ProductBranderHook.h"
#include "dc/SDL/SDLPresentationKinds.h"
#include "dc/SDL/WorkAreaPlacement.h"
#include "pbr/VRpbr.h"

void installDisplayHooks()
{
    SetDCBranderStringGetter(&readProductBranderString);
    RegisterSDLPresentationKinds();
    SetBaseWindowFitter(&DCFitWindowIntoWorkArea);
}

bool readProductBranderString(unsigned int id, char* buffer, unsigned long size)
{
    VRpbr* brander = VRpbr::getProductBrander(0);
    if (brander == nullptr)
        return false;
    // The brander clears the whole buffer first and leaves it so for an id beyond its table.
    brander->getString(static_cast<VRpbr::VRpbr_RES_ID>(id), buffer, size);
    return true;
}
