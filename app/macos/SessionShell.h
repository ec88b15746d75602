#pragma once
// What the session thread's connect–wait–reconnect loop works with, as interfaces so that the
// loop can be driven by a script: the session runner that makes one attempt, and the user
// interface with its boxes, the connection dialog and the pause between two attempts.

#include "Utils/QvpUtl/ClientConnectInfo.h"

#include <string>

// One attempt at a session with a host (SessionInstantiator::run): returns the session's status
// bits once the attempt has failed (0) or the session has ended.
class SessionRunner {
public:
    virtual ~SessionRunner() = default;
    virtual unsigned long run(const char* host, int port, bool compression, char** argv, int argc,
                                   tagSC_ClientConnectInfo* info, bool quietClose, unsigned int timeout) = 0;
};

class SessionShell {
public:
    virtual ~SessionShell() = default;

    // The setback message box (reactToConnectionSetback): 1 OK, 6 Yes, 7 No.
    virtual int setback(unsigned long messageId, unsigned long contactId, unsigned long boxType, const char* host,
                        int port, unsigned long& status) = 0;
    // A Yes/No question; true for Yes.
    virtual bool ask(const std::string& caption, const std::string& text) = 0;
    // Opens (show) or closes the reconnect box over the counter that the box and the loop share.
    virtual void reconnectBox(bool show, const std::string& text, int* counter, int maximum) = 0;
    // The connection dialog: the address the user chose; false for Cancel (the program then
    // quits). Runs the dialog made on first use; false too when none can be made (made set false),
    // and at once while the program is quitting.
    virtual bool connectionDialog(char** argv, int argc, std::string& address, bool& made) = 0;
    // The component server's last error after a failed attempt (-1 without a server).
    virtual int lastError() = 0;
    // The user's give-up (the reconnect box's Cancel): true once after it was raised.
    virtual bool takeGiveUp() = 0;
    virtual bool giveUpRaised() = 0;
    // Pauses between two attempts; true when the whole pause passed, false when the give-up or the
    // program's end cut it short.
    virtual bool pause(unsigned int ms) = 0;
    // The program is ending (its loop has ended, or a signal has come).
    virtual bool quitting() = 0;
    // A line on standard output.
    virtual void say(const char* line) = 0;
};
