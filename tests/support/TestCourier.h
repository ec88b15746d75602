#pragma once
// A security message courier that answers the certificate alert as a test tells it, on the
// calling thread, and keeps what the transport showed it.

#include "cs/connection/vlCS_SecurityMsgCourier.h"

#include <functional>
#include <string>

class TestCourier : public vlCS_SecurityMsgCourier {
public:
    // answer: what the user chooses (1 accept, 2 decline); shown false: the alert cannot be shown.
    explicit TestCourier(int answer = ResponseDecline, bool shown = true);

    UserResponse notifyUserCertificateIsInsecure() override;
    bool notifyUserConnectionIsSecure(UTL_String const& host, unsigned int const* codes) override;

    using vlCS_SecurityMsgCourier::setDiagnostics;

    int answer;
    bool shown;
    // Runs after the answer is stored and before it is returned: where a test lets another
    // alert be answered meanwhile.
    std::function<void()> whileAnswering;
    bool secureNoticeGiven = true;

    int alerts = 0;
    // The results and the certificate's printed form as they stood when the alert was asked for.
    bool sawDate = false;
    bool sawIssuer = false;
    bool sawName = false;
    std::string certificateText;

    int secureNotices = 0;
    std::string secureHost;
    unsigned int const* secureCodes = nullptr;
};
