/*
 * Puts the outcome of the certificate checks to the user and turns the answer into a response
 * code. The alert travels to the main thread as an SDL user event, while the calling thread keeps
 * the dialog alive and sleeps until it is answered. The secure-connection notice needs no such
 * event here: it fills the host into a localized text and opens a message box.
 */
#include "clwdll/MAC/vlCD_SecurityMsgCourierMacSDL.h"

#include "clwdll/CheckedFormat.h"
#include "clwdll/MAC/SecurityDlgMacSDL.h"
#include "dc/WcharToUTF8.h"
#include "jutl/SDL/UserEvents.h"
#include "jutl/SDL/VL_MessageBox.h"
#include "jutl/UTL_Exception.h"
#include "platform/bundle/LocalizedString.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int TextBufferBytes = 500;
// The message box type of the notice: one OK button.
constexpr int OkBox = 16;

// The host's name as UTF-8; empty when it has none or its text cannot be converted.
std::string utf8Of(UTL_String const& host)
{
    wchar_t const* text = nullptr;
    try {
        text = host.w_str();
    } catch (UTL_Exception const&) {
        return "";
    }
    if (text == nullptr)
        return "";
    // The first call has no buffer and only measures; the second writes into the string sized by
    // it.
    std::string out(wchar_to_UTF8(text, nullptr), '\0');
    wchar_to_UTF8(text, out.data());
    return out;
}

} // namespace

vlCS_SecurityMsgCourier::UserResponse vlCD_SecurityMsgCourierMacSDL::notifyUserCertificateIsInsecure()
{
    // Cleared first, so the early return below cannot leave an earlier alert's answer behind.
    m_userResponseToMS_DlgSA = ResponseNone;
    FILE* const file = getCertificateSourceSelection() == SourceFile
                           ? static_cast<FILE*>(const_cast<void*>(getCertificateSource(SourceFile)))
                           : nullptr;
    if (file == nullptr)
        return ResponseNone;
    // The dialog keeps a bare pointer to this local; declared before the dialog, it is destroyed
    // after it.
    tagALERTSTATUSDATA data{isValidCertificateIssuer(), isValidCertificateDate(), isValidCertificateName(), file};
    auto const dialog = std::make_unique<SecurityDlgMacSDL>();
    dialog->setASD(&data);
    SDL_Event event{};
    event.type = static_cast<Uint32>(SessionComponentEventId);
    event.user.code = SessionEventSecurityAlert;
    // The event carries no ownership, so this function must not return while the main thread may
    // still use the dialog.
    event.user.data1 = dialog.get();
    // An alert that cannot reach the main thread counts as declined.
    bool const shown = VL_UserEventTypesRegistered() && SDL_PushEvent(&event) == 1;
    // An event that was not queued brings no answer, and waiting for one would block for good.
    if (shown)
        dialog->waitForVisibleDialog();
    UserResponse const answer = shown && dialog->isAccepted() ? ResponseAccept : ResponseDecline;
    m_userResponseToMS_DlgSA = answer;
    return answer;
}

bool vlCD_SecurityMsgCourierMacSDL::notifyUserConnectionIsSecure(UTL_String const& host, unsigned int const*)
{
    char caption[TextBufferBytes];
    char message[TextBufferBytes];
    nativeLocalizedString("SSL_Caption", caption, sizeof caption);
    nativeLocalizedString("SSL_Message", message, sizeof message);
    std::string const hostName = utf8Of(host);
    std::string const text = formatChecked(message, {std::string_view(hostName)}, TextBufferBytes - 1);
    VL_MessageBox(caption, text.c_str(), OkBox);
    return true;
}
