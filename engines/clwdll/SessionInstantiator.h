#pragma once
// Drives one connection to a host from the session thread: connection and negotiator, connect,
// program monitor, bridge, pinger (when the host enables it) and session component, then the wait
// for the session's end and the teardown. Each step is remembered in the state flags, so a later
// run resumes where the last one stopped. The same class is the component class of the session
// component ("Corvane::QVP::Client"), and the connection's listener.

#include "Utils/QvpUtl/ClientConnectInfo.h"
#include "cs/CS_RCPtr.h"
#include "cs/component/CS_Class.h"
#include "cs/component/CS_ConnectionListener.h"
#include "jutl/Signal.h"
#include "jutl/UTL_String.h"

#include <cstdint>
#include <memory>

class CS_Connection;
class CS_ProgramMonitor;
class Pinger_c;
class Session_c;
class vlCS_SecurityMsgCourier;
namespace corvane {
class ProtocolNegotiator;
}

class SessionInstantiator : public CS_Class, public CS_ConnectionListener {
public:
    // State flags.
    enum : std::uint32_t {
        Initialised = 0x01,
        Connected = 0x02,
        MonitorMade = 0x04,
        SessionMade = 0x10,
        SessionClosed = 0x20,
    };
    // Status bits of run besides the session's own.
    static constexpr std::uint64_t ClosedWithoutError = 0x20;
    static constexpr std::uint64_t CloseWaitTimedOut = 0x40;
    static constexpr std::uint64_t EndWaitTimedOut = 0x80;
    static constexpr unsigned int NoTimeLimit = 0xFFFFFFFF;

    SessionInstantiator();
    ~SessionInstantiator() override;

    // The steps the flags still lack, the wait for the end and, once the session closed, the
    // teardown: the session's status bits, 0x40/0x80 when a wait timed out (the flags stay, so
    // the next run waits again), 0 after a failure (torn down, so the next run starts afresh),
    // 0x20 for a connect that ended without an error. Never throws.
    std::uint64_t run(const char* host, int port, bool compression, char** argv, int argc,
                      tagSC_ClientConnectInfo* info, bool quietClose, unsigned int timeout);

    std::uint32_t stateFlags() const { return m_state; }

    // CS_Class: the session components of the session's class factory.
    CS_Component* newInstance() override;
    bool release(CS_Component* component) override;

    // CS_ConnectionListener.
    void connectionInitialized(CS_RCPtr<CS_Connection*> const&) override {}
    // Sets the close signal when the connection is this instance's own.
    void connectionEnded(CS_RCPtr<CS_Connection*> const& connection) override;

private:
    void initialize(const char* host, int port, bool compression, char** argv, int argc,
                    tagSC_ClientConnectInfo* info, bool quietClose, unsigned int timeout);
    void connectToHost();
    void createProgramMonitor();
    void createSession();
    std::uint64_t waitForSessionToClose(unsigned int ms);
    // Destroys the connection and drops every part, once; never throws. Flags 0.
    void closeConnectionToHost();
    void initializeMemberVars();
    void logLine(const char* format, ...);

    std::uint32_t m_state = 0;
    UTL_String m_host;
    int m_port = 0;
    bool m_compression = true;
    char** m_argv = nullptr;
    int m_argc = 0;
    tagSC_ClientConnectInfo* m_info = nullptr;
    bool m_quietClose = false;
    unsigned int m_timeout = NoTimeLimit;
    CS_RCPtr<CS_ProgramMonitor*> m_monitor;
    CS_RCPtr<CS_ProgramMonitor*> m_savedDefaultMonitor;
    CS_RCPtr<Pinger_c*> m_pinger;
    std::unique_ptr<vlCS_SecurityMsgCourier> m_courier;
    CS_RCPtr<corvane::ProtocolNegotiator*> m_negotiator;
    CS_RCPtr<CS_Connection*> m_connection;
    CS_RCPtr<Session_c*> m_session;
    Signal m_closeSignal;
};
