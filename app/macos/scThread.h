#pragma once
// The session thread: started by the main loop once launching has finished, it reads the command
// line, lets every module register its component classes, fills the connect information, runs
// the connect–wait–reconnect loop once and then asks the program to quit.

#include "app/macos/SessionCommandLine.h"
#include "app/macos/SessionShell.h"
#include "app/macos/SessionThreadEnd.h"
#include "cs/RCThread.h"

#include <memory>

class scThread final : public corvane::RCThread {
public:
    // end: where the thread's last SDL call (the quit event) is ordered before SDL's teardown.
    scThread(std::unique_ptr<SessionShell> shell, SessionThreadEnd& end);
    ~scThread() override;

    // Main thread, before start: brings up the component server, makes this thread's session
    // runner and reads the command line (startSC). Returns 1.
    int init(int argc, char** argv);
    // Ignores SIGPIPE for the process, reads the options, starts the modules (clwStart,
    // ComponentStart) and fills the connect information. Returns 1.
    int startSC();
    // The connect–wait–reconnect loop; the final status.
    unsigned long openConnectionAndAwaitClosure();
    // Unregisters the modules' component classes. Returns 0.
    int endSC();

    const tagSC_ClientConnectInfo& connectInfo() const { return m_info; }
    const SessionOptions& options() const { return m_options; }

protected:
    // One pass: the loop, then the SDL quit event (unless SDL's teardown has begun) and the
    // thread's own stop.
    unsigned int doWork(bool& moreWork) override;

private:
    int m_argc = 0;
    char** m_argv = nullptr;
    std::unique_ptr<SessionShell> m_shell;
    SessionThreadEnd& m_end;
    SessionOptions m_options;
    tagSC_ClientConnectInfo m_info;
    unsigned int m_runnerId = 0;
    unsigned long m_status = 0;
};
