#pragma once
// The security message courier that each session's set-up gets. Until the security alert is part
// of the program, the courier declines untrusted certificates without showing anything (the
// connection then fails with 11146). To fill the slot, make makeSecurityMsgCourier in
// SecurityCourierSlot.cpp return the alert's courier.

#include "cs/vlCS_SecurityMsgCourier.h"

#include <memory>

std::unique_ptr<vlCS_SecurityMsgCourier> makeSecurityMsgCourier();
