#pragma once
// The security message courier that each session's set-up gets: the one that shows the security
// alert (vlCD_SecurityMsgCourierMacSDL).

#include "cs/connection/vlCS_SecurityMsgCourier.h"

#include <memory>

std::unique_ptr<vlCS_SecurityMsgCourier> makeSecurityMsgCourier();
