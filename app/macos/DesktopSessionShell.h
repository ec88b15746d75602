#pragma once
// The session loop's user interface in the program: message boxes and the reconnect box on the
// main thread, the connection dialog from its slot, the give-up and pause of ReconnectGiveUp.

#include "app/macos/ConnectionDialogSlot.h"
#include "app/macos/SessionShell.h"

#include <memory>

class DesktopSessionShell final : public SessionShell {
public:
    int setback(unsigned long messageId, unsigned long contactId, unsigned long boxType, const char* host, int port,
                unsigned long& status) override;
    bool ask(const std::string& caption, const std::string& text) override;
    void reconnectBox(bool show, const std::string& text, int* counter, int maximum) override;
    bool connectionDialog(char** argv, int argc, std::string& address, bool& made) override;
    int lastError() override;
    bool takeGiveUp() override;
    bool giveUpRaised() override;
    bool pause(unsigned int ms) override;
    bool quitting() override;
    void say(const char* line) override;

private:
    std::unique_ptr<SessionConnectionDialog> m_dialog;  // made on first use, kept
};
