#pragma once
// The component that stands for one TCP connection to a peer process: the root of the component
// tree on that connection. It owns the socket, the protocol negotiator and handler, and the
// reading thread; it keeps the process-wide registry of connections by local id and tells one
// listener when the connection is up and when it has ended.

#include <atomic>
#include <memory>

#include "cs/CS_RCPtr.h"
#include "cs/component/CS_Class.h"
#include "cs/component/CS_Component.h"
#include "cs/connection/CS_LocalConsumerWaits.h"
#include "cs/connection/ProtocolNegotiator.h"
#include "jutl/UTL_String.h"

class CS_ConnectionListener;
class CS_ConnectionThread;
class CS_IdManager;
class CS_SetupDeadline;
class Signal;
class Socket;
class TimedMutex;
class VL_InetAddress;
template <typename K, typename V>
class TObjectMap;

namespace corvane {
class ProtocolHandler;
}

class CS_Connection : public CS_Component {
public:
    // 1: no reading thread runs (a waiting thread reads the connection itself); 2: it runs.
    enum Mode { NoMode = 0, Simplex = 1, Duplex = 2 };
    enum Role { NoRole = 0, Connecting = 1, Accepting = 2 };
    typedef int DisconnectOption;
    using Options = corvane::ProtocolNegotiator::Options;

    // Bits of the set-up steps already done.
    enum Step : unsigned int {
        Constructed = 0x1,
        Connected = 0x2,
        Closed = 0x10,
        Authenticated = 0x20,
        Established = 0x40,
        SocketCreated = 0x100,
        SocketInitialized = 0x200,
    };

    static constexpr unsigned int INVALID_CONNECTION_ID = 0;
    static constexpr unsigned int ModeLockWait = 60000;
    // How long negotiation, the transport's set-up and the handshake may take together.
    static constexpr unsigned int SetupTimeout = 60000;
    static constexpr int HostBufferSize = 256;
    static wchar_t const* const m_className;

    // The registry: started and stopped with the component server. lookup holds a counted
    // reference in result when a connection has that local id.
    static bool startup();
    static bool shutdown();
    static bool lookup(unsigned int localId, CS_RCPtr<CS_Connection*>& result);
    static void setSocketImplFactory();

    // A new, initialised connection; CS_Exception on failure.
    static CS_RCPtr<CS_Connection*> create();
    // Closes first when asked, then releases; false after recording and answering a failure.
    static bool destroy(CS_RCPtr<CS_Connection*> const& connection, bool closeFirst);

    CS_Connection();
    ~CS_Connection() override;

    // Set-up, from the thread that connects. Each step is done once; a call after a would-block
    // failure (corvane::Exception WouldBlock, thrown on unchanged) resumes after the last step done.
    // Other failures close the connection and throw CS_Exception.
    virtual void connect(wchar_t const* host, int port, CS_RCPtr<corvane::ProtocolNegotiator*> const& negotiator);
    virtual void connect(wchar_t const* host, int port, Options options);
    virtual void authenticate(wchar_t const* host, int port, CS_RCPtr<corvane::ProtocolNegotiator*> const& negotiator);
    void createSocket(wchar_t const* host, int port, Options options);
    void waitForConnection();
    void initializeSocket(wchar_t const* host, int port, Options options);
    // Sets TCP_NODELAY and a 30 s linger; false after recording when either failed.
    bool initializeSocket(Socket* socket);
    bool setConnectionParameters(wchar_t const* host, int port);
    // Binds a socket that a listening peer accepted (owned from now on): the connection takes
    // the accepting role and is ready for authenticate with the accepting side's negotiator.
    void acceptSocket(Socket* socket);
    void startReadingThread();
    bool stopReadingThread();

    // Teardown. close is done once and never throws; postCloseMessage is close for other
    // threads and always returns 0.
    bool close();
    int postCloseMessage();
    bool release() override;

    // Connection requests 0x1101 and 0x1102, duplication, reconnection, the disconnect option.
    void processRequest(int requestId, CS_Channel* channel) override;
    using CS_Component::processRequest;
    virtual CS_RCPtr<CS_Connection*> duplicate(int timeout);
    virtual bool reconnect(wchar_t const* host);
    virtual DisconnectOption setDisconnectOption(DisconnectOption option);
    virtual DisconnectOption getDisconnectOption() const;

    // The id range the handshake reports and applies (all four in and out).
    virtual bool getIdRanges(unsigned int& low, unsigned int& high, unsigned int& next, unsigned int& last);

    // The channel: null without handler, once closed, or once the reading thread is stopping.
    CS_RCPtr<CS_Channel*> getChannel(bool create) override;
    bool releaseChannel(CS_Channel* channel) override;

    // Channel listeners by id (ids above 0, listeners not null).
    bool addListener(int id, CS_ChannelListener* listener) override;
    bool lookupListener(int id, CS_ChannelListener** listener) override;
    bool removeListener(int id, CS_ChannelListener** listener) override;

    // The one connection listener; returns the one it replaces.
    CS_ConnectionListener* selectListener(CS_ConnectionListener* listener);

    // The mode and its lock. lockMode gives 0 and the mode once locked, 258 after ms. A scope
    // that needs the lock holds a ModeLock rather than pairing the two calls itself.
    Mode getMode() const;
    unsigned int lockMode(Mode& mode, unsigned int ms);
    void unlockMode();
    class ModeLock;
    // From the reading thread as it starts and stops; failures are logged and swallowed.
    void notifyReadingThreadStarted();
    void notifyReadingThreadStopped();

    unsigned int getLocalId() const { return m_localId; }
    unsigned int getRemoteId() const { return m_remoteId; }
    void setLocalId(unsigned int id) { m_localId = id; }
    void setRemoteId(unsigned int id) { m_remoteId = id; }
    int getRole() const { return m_role; }
    bool isClosed() const { return m_closed; }
    unsigned int getConnectSteps() const { return m_connectSteps; }
    wchar_t const* getHost() const { return m_host.get(); }
    // The socket (owned), for transports that run their own protocol over it; null without one.
    Socket* getSocket() const { return m_socket.get(); }
    int getPort() const { return m_port; }
    CS_RCPtr<corvane::ProtocolHandler*> getProtocolHandler() const;
    CS_RCPtr<CS_ConnectionThread*> getReadingThread() const;
    // The reading thread's waits for the local channels it delivers to.
    CS_LocalConsumerWaits& localConsumerWaits() { return m_localConsumerWaits; }
    // True and the handler's options; false without handler.
    bool getProtocolOptions(Options& options) const;
    // The socket's descriptor, 0 without socket.
    int toDescriptor() const;

    // The local end (host) and the remote end (peer) of the socket.
    VL_InetAddress getHostInetAddress() const;
    UTL_String getHostAddressString() const;
    unsigned short getHostPort() const;
    VL_InetAddress getPeerInetAddress() const;
    UTL_String getPeerAddressString() const;
    unsigned short getPeerPort() const;

    // The accepting side of a duplicate waits this long for the new connection; for tests.
    void setAcceptWait(unsigned int ms) { m_acceptWait = ms; }
    // The bound on connect's whole set-up, the TCP connect included (SetupTimeout unless set):
    // when it passes, connect fails with the component server's last error 25. The time that a
    // question to the user takes meanwhile does not count.
    void setSetupTimeout(unsigned int ms) { m_setupTimeout = ms; }
    // The bound of the set-up under way on this thread, for the transport to hold while it asks
    // the user; null outside connect.
    CS_SetupDeadline* getSetupDeadline() const { return m_setupDeadline; }

private:
    friend class CS_ConnectionClass;
    // The set-up steps of connect under the set-up bound.
    void connectWithin(wchar_t const* host, int port, CS_RCPtr<corvane::ProtocolNegotiator*> const& negotiator);
    // authenticate with the socket closed when the set-up bound passes.
    void authenticateWithin(wchar_t const* host, int port, CS_RCPtr<corvane::ProtocolNegotiator*> const& negotiator);

    // A new, uncounted and initialised connection; throws CS_Exception.
    static CS_Connection* makeConnection();
    // Maps a failure of the socket steps to its situation and the thread's last error.
    void recordConnectFailure();
    bool takeStep(unsigned int step) const { return (m_connectSteps & step) == 0; }
    void enterRegistry();
    void leaveRegistry();
    void dropHandler();
    CS_RCPtr<CS_Connection*> duplicateConnecting();
    CS_RCPtr<CS_Connection*> duplicateAccepting(int timeout);
    int exchangeDisconnectOption(DisconnectOption option);
    void closeSockets();
    // The reading thread's notifications: the mode becomes to under the mode lock; a connection
    // already in that mode, or a lock that does not come, is recorded and logged with failure.
    void switchMode(Mode to, wchar_t const* failure);

    CS_RCPtr<corvane::ProtocolNegotiator*> m_negotiator;
    CS_ConnectionListener* m_listener = nullptr;  // not owned; under m_mutex
    std::atomic<bool> m_closed{true};  // read by the reading thread without a lock
    std::unique_ptr<Socket> m_socket;
    std::unique_ptr<Signal> m_duplexSignal;  // set while the reading thread runs
    std::unique_ptr<TimedMutex> m_modeLock;
    std::unique_ptr<Mutex> m_closeLock;
    std::unique_ptr<TObjectMap<unsigned long, CS_ChannelListener*>> m_channelListeners;
    std::unique_ptr<Signal> m_acceptedSignal;
    DisconnectOption m_disconnectOption = 1;
    std::unique_ptr<wchar_t[]> m_host;
    int m_port = 0;
    unsigned int m_localId = INVALID_CONNECTION_ID;
    unsigned int m_remoteId = 0;
    CS_RCPtr<corvane::ProtocolHandler*> m_handler;
    int m_role = NoRole;
    CS_RCPtr<CS_ConnectionThread*> m_readingThread;
    CS_LocalConsumerWaits m_localConsumerWaits;
    // The set-up thread adds steps while another thread may close the connection.
    std::atomic<unsigned int> m_connectSteps{Constructed};
    bool m_released = false;  // under m_mutex
    std::unique_ptr<TObjectMap<Socket*, Socket*>> m_oldSockets;
    unsigned int m_acceptWait = 30000;
    unsigned int m_setupTimeout = SetupTimeout;
    // Set by connect for its set-up, on the connecting thread, which alone reads it.
    CS_SetupDeadline* m_setupDeadline = nullptr;
};

// The class of connection components: refuses peers whose revision is 0 or below.
class CS_ConnectionClass : public CS_Class {
public:
    CS_ConnectionClass();
    bool getSchema(CS_Version const& peerVersion) const override;
    // A connection from CS_Connection::create(), or null when that fails.
    CS_Component* newInstance() override;
    bool release(CS_Component* component) override;
};

// Holds a connection's mode lock for a scope: taken at construction (lockMode with ms), given up
// at the end of the scope or by unlock(). The connection must outlive the lock.
class CS_Connection::ModeLock {
public:
    ModeLock(CS_Connection& connection, unsigned int ms);
    ~ModeLock() { unlock(); }
    ModeLock(ModeLock const&) = delete;
    ModeLock& operator=(ModeLock const&) = delete;

    // Whether the lock came; when not, result() is lockMode's result (258 after the wait).
    bool held() const { return m_held; }
    unsigned int result() const { return m_result; }
    // The mode read once the lock was taken; NoMode when it was not.
    Mode mode() const { return m_mode; }
    // Gives the lock up before the end of the scope; nothing when it is not held.
    void unlock();

private:
    CS_Connection& m_connection;
    Mode m_mode = NoMode;
    unsigned int m_result;
    bool m_held;
};
