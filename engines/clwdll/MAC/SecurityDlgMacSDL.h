#pragma once
// The security alert: tells the user which of the host certificate's checks failed and asks
// whether to connect anyway (Yes, No, or View for the certificate viewer). The connecting thread
// creates it, has the main thread show it (session-component event 2) and waits for the answer;
// the main thread writes accepted before it clears running, and wakes the waiter.

#include "clwdll/MAC/CertificateDlgMacSDL.h"

#include <atomic>
#include <cstdio>
#include <memory>

class Signal;
namespace ui {
class Button;
class Window;
} // namespace ui

// What the alert shows.
struct tagALERTSTATUSDATA {
    bool issuerValid = false;
    bool dateValid = false;
    bool nameValid = false;
    // The certificate's printout, for the viewer; not owned.
    FILE* certificateText = nullptr;
};

class SecurityDlgMacSDL final : public CertificateViewerOwner {
public:
    // Running and unanswered; becomes g_securityDlg.
    SecurityDlgMacSDL();
    // Closes the viewer and the window when still open; g_securityDlg forgets it.
    ~SecurityDlgMacSDL() override;
    SecurityDlgMacSDL(SecurityDlgMacSDL const&) = delete;
    SecurityDlgMacSDL& operator=(SecurityDlgMacSDL const&) = delete;

    // Before display; not owned.
    void setASD(tagALERTSTATUSDATA* data) { m_data = data; }
    // Main thread: builds and shows the window; a window that cannot be made ends the alert as
    // No.
    void display();
    // Main thread: the answers. Each closes the viewer and the window.
    void onYes();
    void onNo();
    // The close box: No while unanswered, else nothing.
    void onClose();
    // Opens the viewer, or raises it when it is open.
    void onView();
    // CertificateViewerOwner: closes and deletes the viewer; INSTALL does nothing.
    void closeViewDlg() override;
    void onInstall() override;
    // Connecting thread: blocks until the user has answered.
    void waitForVisibleDialog();

    bool isRunning() const { return m_running.load(); }
    bool isAccepted() const { return m_accepted.load(); }
    CertificateDlgMacSDL* viewer() const { return m_viewer.get(); }
    std::shared_ptr<ui::Window> const& window() const { return m_window; }

private:
    void answer(bool accepted);

    tagALERTSTATUSDATA* m_data = nullptr;
    std::unique_ptr<CertificateDlgMacSDL> m_viewer;
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_accepted{false};
    bool m_unanswered = true;
    std::shared_ptr<ui::Window> m_window;
    std::unique_ptr<Signal> m_answered;
};

// The alert's handlers: its buttons' action and its window's close.
class SDL_SSLDLG_ControlHandler {
public:
    // "YES", "NO" and "VIEW" (identifiers) reach g_securityDlg.
    static void buttonClicked(ui::Button& sender);
    void windowWillClose();
};

// The alert last constructed, which the handlers reach.
extern SecurityDlgMacSDL* g_securityDlg;
// The handler instance, made when the first alert is shown.
extern SDL_SSLDLG_ControlHandler* g_SDLSSL_controlHandler;
