/*
 * Passes button clicks and the window's closing on to the dialog that connectionDlg points to, and
 * ignores them while that pointer is null.
 */
#include "clwdll/MAC/connectionDlg_ControlHandler.h"

#include "clwdll/MAC/ConnectionMACSDL.h"
#include "platform/ui/Button.h"

void connectionDlg_ControlHandler::buttonClicked(ui::Button& sender)
{
    if (connectionDlg == nullptr)
        return;
    if (sender.identifier() == "CANCEL")
        connectionDlg->onCancel();
    else if (sender.identifier() == "CONNECT")
        connectionDlg->onConnect();
}

void connectionDlg_ControlHandler::windowWillClose()
{
    if (connectionDlg != nullptr)
        connectionDlg->onClose();
}
