/*
 * Makes a new courier on each call and passes its ownership to the caller.
 */
#include "clwdll/SecurityCourierSlot.h"

#include "clwdll/MAC/vlCD_SecurityMsgCourierMacSDL.h"

std::unique_ptr<vlCS_SecurityMsgCourier> makeSecurityMsgCourier()
{
    return std::make_unique<vlCD_SecurityMsgCourierMacSDL>();
}
