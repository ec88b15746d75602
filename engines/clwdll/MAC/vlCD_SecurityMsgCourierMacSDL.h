#pragma once
// The courier that shows a host connection's certificate alert (SecurityDlgMacSDL) and the
// secure-connection notice. Both run on the connecting thread and block it until the user has
// answered; the windows are made on the main thread.

#include "cs/connection/vlCS_SecurityMsgCourier.h"

class vlCD_SecurityMsgCourierMacSDL final : public vlCS_SecurityMsgCourier {
public:
    // Clears the stored answer; with a certificate file selected (kind 3), shows the alert,
    // waits for it and stores and returns the answer. Otherwise ResponseNone, the answer left 0.
    UserResponse notifyUserCertificateIsInsecure() override;
    // A message box "SSL_Caption" with "SSL_Message", the host filled in as its one %s (a text
    // with other conversions is shown as it stands); true once it has been closed.
    bool notifyUserConnectionIsSecure(UTL_String const& host, unsigned int const* codes) override;
};
