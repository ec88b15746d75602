#include "clwdll/SecurityCourierSlot.h"

namespace {

// Shows nothing: an untrusted certificate is declined, the secure notice counts as given.
class DecliningSecurityMsgCourier final : public vlCS_SecurityMsgCourier {
public:
    UserResponse notifyUserCertificateIsInsecure() override
    {
        m_userResponseToMS_DlgSA = ResponseDecline;
        return ResponseNone;
    }
    bool notifyUserConnectionIsSecure(UTL_String const&, unsigned int const*) override { return true; }
};

} // namespace

std::unique_ptr<vlCS_SecurityMsgCourier> makeSecurityMsgCourier()
{
    return std::make_unique<DecliningSecurityMsgCourier>();
}
