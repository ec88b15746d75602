/*
 * Joins the brander's two names with a blank, or falls back to a fixed text when there is no
 * brander.
 */
#include "clwdll/SessionCaption.h"

#include "pbr/VRpbr.h"

#include <string>

UTL_String sessionCaption(VRpbr* brander)
{
    if (brander == nullptr)
        return UTL_String("Corvane Vistrel");
    const std::string caption =
        std::string(brander->getString(VRpbr::FirmShortName)) + " " + brander->getString(VRpbr::ProductName);
    return UTL_String(caption.c_str());
}
