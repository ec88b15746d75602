/*
 * Connects session events to the native dialogs. Each handler receives an untyped pointer and
 * casts it unchecked, so the sender of a code must pass exactly the type its handler expects, as
 * waitForDlg does with its own object.
 */
#include "clwdll/MAC/DialogEventHandlers.h"

#include "clwdll/MAC/ConnectionMACSDL.h"
#include "clwdll/MAC/ReconnectMessageBox.h"
#include "clwdll/MAC/SecurityDlgMacSDL.h"
#include "jutl/SDL/MessageBoxRequests.h"
#include "jutl/SDL/UserEvents.h"

namespace {

void showConnectionDialog(void* dialog)
{
    // A window that cannot be made ends the showing as cancelled, which wakes the session thread.
    static_cast<ConnectionMACSDL*>(dialog)->createAndDisplayWindow();
}

void showSecurityAlert(void* dialog)
{
    static_cast<SecurityDlgMacSDL*>(dialog)->display();
}

void serveReconnectBox(void* data)
{
    // The counter is passed on as a pointer that the box keeps, so it must outlive the box.
    auto const& request = *static_cast<VL_ReconnectBoxRequest const*>(data);
    nativeReconnectMessageBox(request.show != 0, request.text, request.counter, request.maximum);
}

} // namespace

void installDialogEventHandlers()
{
    VL_SetSessionEventHandler(SessionEventConnectionDialog, showConnectionDialog);
    VL_SetSessionEventHandler(SessionEventSecurityAlert, showSecurityAlert);
    VL_SetSessionEventHandler(SessionEventReconnectBox, serveReconnectBox);
}
