/*
 * Puts the ConnectionMACSDL dialog behind the session thread's interface, so that callers need
 * only the abstract class; the dialog is a member of the adapter and lives exactly as long as it.
 */
#include "app/macos/ConnectionDialogSlot.h"

#include "clwdll/MAC/ConnectionMACSDL.h"

namespace {

// The session thread's view of the connection dialog.
class ConnectionDialogAdapter final : public SessionConnectionDialog {
public:
    void init(char** argv, int argc) override { m_dialog.init(argv, argc); }
    bool waitForDlg() override { return m_dialog.waitForDlg(); }
    const char* getServerAddress() override { return m_dialog.getServerAddress(); }

private:
    ConnectionMACSDL m_dialog;
};

} // namespace

std::unique_ptr<SessionConnectionDialog> makeConnectionDialog()
{
    return std::make_unique<ConnectionDialogAdapter>();
}
