/*
 * Gives the connection loop its message boxes, its dialog, the last server error and the give-up
 * and quit signals by passing the calls on to the parts of the program that have them. The dialog
 * is the one thing it makes and keeps.
 */
#include "app/macos/DesktopSessionShell.h"

#include "app/macos/ProgramSignals.h"

#include "clwdll/ConnectionSetback.h"
#include "clwdll/ReconnectGiveUp.h"
#include "cs/component/CS_ComponentServer.h"
#include "jutl/SDL/VL_MessageBox.h"

#include <cstdio>

namespace {

constexpr int YesNoFlag = 4;
constexpr int YesAnswer = 6;

} // namespace

int DesktopSessionShell::setback(unsigned long messageId, unsigned long contactId, unsigned long boxType,
                                 const char* host, int port, unsigned long& status)
{
    return reactToConnectionSetback(messageId, contactId, boxType, host, port, status);
}

bool DesktopSessionShell::ask(const std::string& caption, const std::string& text)
{
    return VL_MessageBox(caption.c_str(), text.c_str(), YesNoFlag) == YesAnswer;
}

void DesktopSessionShell::reconnectBox(bool show, const std::string& text, int* counter, int maximum)
{
    VL_ReconnectMessageBox(show ? 1 : 0, show ? text.c_str() : nullptr, counter, maximum);
}

bool DesktopSessionShell::connectionDialog(char** argv, int argc, std::string& address, bool& made)
{
    // A signal has ended the program: the main loop shows no dialog any more.
    if (quitting()) {
        // Reported as made, so that the caller takes it for a cancel and not for a missing dialog.
        made = true;
        return false;
    }
    // One dialog serves all later calls and is prepared anew each time; when none could be made,
    // the next call tries again.
    if (!m_dialog)
        m_dialog = makeConnectionDialog();
    made = m_dialog != nullptr;
    if (!made)
        return false;
    m_dialog->init(argv, argc);
    const bool connect = m_dialog->waitForDlg();
    const char* chosen = m_dialog->getServerAddress();
    address = connect && chosen != nullptr ? chosen : "";
    return connect;
}

int DesktopSessionShell::lastError()
{
    // Without a server there is no error to read; -1 lets the loop fall back to its general
    // failure message.
    return CS_ComponentServer::getServer() != nullptr ? CS_ComponentServer::getLastError() : -1;
}

bool DesktopSessionShell::takeGiveUp()
{
    return ReconnectGiveUp::instance().take();
}

bool DesktopSessionShell::giveUpRaised()
{
    return ReconnectGiveUp::instance().raised();
}

bool DesktopSessionShell::pause(unsigned int ms)
{
    return ReconnectGiveUp::instance().pause(ms);
}

bool DesktopSessionShell::quitting()
{
    return ReconnectGiveUp::instance().quitting() || ProgramSignals::received();
}

void DesktopSessionShell::say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}
