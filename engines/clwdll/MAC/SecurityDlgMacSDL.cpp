/*
 * Asks the user to accept or refuse a certificate and hands the answer to the thread blocked in
 * waitForVisibleDialog. display builds the window from the results of three checks, and its
 * controls reach the alert through g_securityDlg. YES, NO and the close box lead to answer, which
 * closes what is open and then sets m_answered. VIEW gives no answer: it opens the certificate
 * viewer, which the alert owns.
 */
#include "clwdll/MAC/SecurityDlgMacSDL.h"

#include "clwdll/MAC/DialogText.h"
#include "jutl/Signal.h"
#include "platform/bundle/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <stdexcept>
#include <string>
#include <tuple>

SecurityDlgMacSDL* g_securityDlg = nullptr;
SDL_SSLDLG_ControlHandler* g_SDLSSL_controlHandler = nullptr;

namespace {

std::string resourceImage(char const* name)
{
    return Bundle::resourceDirectory() + "/" + name;
}

std::string statusImage(bool valid)
{
    return resourceImage(valid ? "StatusAvailable.bmp" : "StatusUnavailable.bmp");
}

// One check's line: its text and its status image.
void addCheck(ui::Window& window, ui::Frame text, ui::Frame image, bool valid, char const* validKey,
              char const* invalidKey)
{
    window.add<ui::Label>(text, dialogText(valid ? validKey : invalidKey));
    window.add<ui::Image>(image, statusImage(valid));
}

} // namespace

SecurityDlgMacSDL::SecurityDlgMacSDL()
    : m_answered(std::make_unique<Signal>())
{
    g_securityDlg = this;
}

SecurityDlgMacSDL::~SecurityDlgMacSDL()
{
    // The viewer goes first, because it was given this alert as its owner.
    m_viewer.reset();
    // The member is already null when close runs. If the close handler then calls onClose on an
    // unanswered alert, answer finds no window to close a second time.
    if (std::shared_ptr<ui::Window> const window = std::move(m_window))
        window->close();
    if (g_securityDlg == this)
        g_securityDlg = nullptr;
}

void SecurityDlgMacSDL::display()
{
    static SDL_SSLDLG_ControlHandler handler;
    g_SDLSSL_controlHandler = &handler;
    // Without data the checks show the default values of the structure.
    tagALERTSTATUSDATA const data = m_data != nullptr ? *m_data : tagALERTSTATUSDATA{};
    try {
        auto window = ui::Window::create(dialogText("SSL_Title"), 500, 350, true);
        for (auto const& [x, width, identifier, key] :
             {std::tuple{75, 85, "YES", "SSL_YES"}, std::tuple{170, 85, "NO", "SSL_NO"},
              std::tuple{300, 125, "VIEW", "SSL_View"}})
            window->add<ui::Button>(ui::Frame{x, 20, width, 25}, identifier, dialogText(key))
                .setAction(&SDL_SSLDLG_ControlHandler::buttonClicked);
        window->add<ui::Label>(ui::Frame{95, 260, 375, 80}, dialogText("SSL_WarningInfo"));
        window->add<ui::Image>(ui::Frame{30, 290, 50, 50}, resourceImage("Caution.bmp"));
        addCheck(*window, {130, 180, 340, 80}, {80, 226, 50, 50}, data.issuerValid, "SSL_ValidCompany",
                 "SSL_InvalidCompany");
        addCheck(*window, {130, 160, 340, 20}, {80, 147, 50, 50}, data.dateValid, "SSL_ValidDate", "SSL_InvalidDate");
        addCheck(*window, {130, 100, 340, 40}, {80, 107, 50, 50}, data.nameValid, "SSL_ValidName", "SSL_InvalidName");
        window->add<ui::Label>(ui::Frame{75, 60, 425, 20}, dialogText("SSL_Proceed"));
        window->setCloseHandler([] { g_SDLSSL_controlHandler->windowWillClose(); });
        m_window = std::move(window);
    } catch (std::runtime_error const& failure) {
        std::fprintf(stderr, "The security alert cannot be shown: %s\n", failure.what());
        // A window that cannot be made counts as a refusal; without an answer the waiting thread
        // would stay blocked.
        onNo();
        return;
    }
    m_window->show();
}

void SecurityDlgMacSDL::answer(bool accepted)
{
    // Cleared before the window closes, since its close handler runs onClose, which would
    // otherwise answer no on top of the user's choice.
    m_unanswered = false;
    if (m_viewer)
        closeViewDlg();
    if (std::shared_ptr<ui::Window> const window = std::move(m_window))
        window->close();
    // The result is stored before the signal is set, so the woken thread finds it complete.
    m_accepted = accepted;
    m_running = false;
    m_answered->set();
}

void SecurityDlgMacSDL::onYes()
{
    answer(true);
}

void SecurityDlgMacSDL::onNo()
{
    answer(false);
}

void SecurityDlgMacSDL::onClose()
{
    if (m_unanswered)
        onNo();
}

void SecurityDlgMacSDL::onView()
{
    // One viewer at a time: a second press of VIEW only raises the open one.
    if (m_viewer) {
        m_viewer->activate();
        return;
    }
    auto viewer = std::make_unique<CertificateDlgMacSDL>();
    // On failure the local pointer deletes the viewer and m_viewer stays empty, so VIEW can be
    // tried again.
    if (!viewer->initialize(this, m_data != nullptr ? m_data->certificateText : nullptr))
        return;
    m_viewer = std::move(viewer);
    m_viewer->display();
}

void SecurityDlgMacSDL::closeViewDlg()
{
    // The viewer is deleted at the end of this statement. When the call comes from the viewer
    // itself, it must not touch its members afterwards.
    if (std::unique_ptr<CertificateDlgMacSDL> const viewer = std::move(m_viewer))
        viewer->closeDialog();
}

void SecurityDlgMacSDL::onInstall() {}

void SecurityDlgMacSDL::waitForVisibleDialog()
{
    // The answer sets the signal last, after running is cleared.
    m_answered->wait();
}

void SDL_SSLDLG_ControlHandler::buttonClicked(ui::Button& sender)
{
    // The alert may already be destroyed, in which case the click is dropped.
    if (g_securityDlg == nullptr)
        return;
    if (sender.identifier() == "YES")
        g_securityDlg->onYes();
    else if (sender.identifier() == "NO")
        g_securityDlg->onNo();
    else if (sender.identifier() == "VIEW")
        g_securityDlg->onView();
}

void SDL_SSLDLG_ControlHandler::windowWillClose()
{
    if (g_securityDlg != nullptr)
        g_securityDlg->onClose();
}
