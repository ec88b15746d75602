/*
 * Carries one client session from the command line to the quit event. init runs on the caller's
 * thread and leaves the runner's id, the options and the connect information in members; doWork
 * reads them later on the session thread, so init must be complete before the thread starts.
 */
#include "app/macos/scThread.h"

#include "app/macos/ConnectLoop.h"
#include "app/macos/SessionRunnerSlot.h"
#include "clwdll/ComponentStart.h"
#include "clwdll/SessionStartup.h"
#include "cs/component/CS_ComponentServer.h"

#include <SDL2/SDL_events.h>

#include <csignal>
#include <cstdio>

scThread::scThread(std::unique_ptr<SessionShell> shell, SessionThreadEnd& end) : m_shell(std::move(shell)), m_end(end)
{
}

scThread::~scThread()
{
    ComponentFinish();
    SessionRunnerTable::instance().remove(m_runnerId);
}

int scThread::init(int argc, char** argv)
{
    m_argc = argc;
    m_argv = argv;
    CS_ComponentServer::initialize(0, 0);
    // Only the id is kept here: the table owns the runner until the destructor removes it.
    m_runnerId = SessionRunnerTable::instance().add(makeSessionRunner());
    return startSC();
}

int scThread::startSC()
{
    // With the signal ignored, a write to a socket whose peer has gone fails with EPIPE instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    m_options = readSessionOptions(m_argc, m_argv);
    clwStart(m_argc, m_argv);
    ComponentStart();
    fillConnectInfo(m_info, m_argc, m_argv, m_options);
    return 1;
}

unsigned long scThread::openConnectionAndAwaitClosure()
{
    ConnectLoop loop(*m_shell, SessionRunnerTable::instance().find(m_runnerId), m_options, m_argv, m_argc, m_info);
    return loop.run();
}

int scThread::endSC()
{
    ComponentFinish();
    return 0;
}

unsigned int scThread::doWork(bool&)
{
    // Whatever happens in the loop, the program is asked to quit: the thread runs once.
    try {
        m_status = openConnectionAndAwaitClosure();
    } catch (...) {
        std::fputs("Terminating session because of an unexpected failure.\n", stderr);
        m_status = 4;
    }
    // The thread's last SDL call: the main thread's teardown waits for it to return.
    m_end.runLastSdlCall([] {
        // SDL_PushEvent copies the event into its queue, so a local one is enough.
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    stop(0);
    return 0;
}
