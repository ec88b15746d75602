#pragma once
// What the TLS tests share: a running component server for the test's scope (which also starts
// the TLS library), connections over loopback sockets, the Python TLS peer, a client-side TLS
// session made by hand, and the bytes a host sends in its half of the handshake.

#include "cs/CS_RCPtr.h"
#include "tests/support/PythonPeerProcess.h"
#include "tests/support/TestCertificates.h"

#include <memory>
#include <string>
#include <vector>

class CS_Connection;
class ServerSocket;
typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

// The component server from construction to destruction, with SIGPIPE ignored as the program
// does at start-up.
class ServerScope {
public:
    ServerScope();
    ~ServerScope();
    ServerScope(ServerScope const&) = delete;
    ServerScope& operator=(ServerScope const&) = delete;
};

// A connection whose socket is connected to 127.0.0.1:port and whose host name is host.
CS_RCPtr<CS_Connection*> connectionTo(int port, wchar_t const* host = L"localhost");
// A connection on the next socket that listener accepts.
CS_RCPtr<CS_Connection*> acceptedConnection(ServerSocket& listener);
// Closes and releases; for the end of a test.
void destroyConnection(CS_RCPtr<CS_Connection*> const& connection);

// tls_peer.py with the arguments; a server has printed its port when the object is made.
class TlsPeer {
public:
    explicit TlsPeer(std::vector<std::string> const& args);
    int port() const { return m_port; }
    // The rest of the next line starting with word and a blank, or "" when none came.
    std::string next(std::string const& word);
    // Whether a line that is word, or starts with it and a blank, came.
    bool saw(std::string const& word);
    PeerProcess& process() { return m_process; }

private:
    PythonPeerProcess m_process;
    int m_port = -1;
};

// A Python TLS server presenting certificate (its chain and key) that sends send (hex) after
// the handshake and then does then (see tls_peer.py).
std::unique_ptr<TlsPeer> pythonServer(TestCertificates::Issued const& certificate, std::string const& send,
                                      std::string const& then, std::vector<std::string> const& more = {});

// A TLS client session over the connection's socket that trusts anything; the handshake is done.
class ClientSession {
public:
    explicit ClientSession(CS_Connection* connection);
    ~ClientSession();
    ClientSession(ClientSession const&) = delete;
    ClientSession& operator=(ClientSession const&) = delete;
    SSL* ssl() const { return m_ssl; }

private:
    SSL_CTX* m_context;
    SSL* m_ssl;
};

std::string toHex(std::vector<unsigned char> const& bytes);
std::string toHex(std::string const& bytes);
std::vector<unsigned char> fromHex(std::string const& hex);
// n bytes of a pattern that does not repeat within 251 bytes.
std::vector<unsigned char> patternBytes(size_t n, unsigned char seed = 0);

// The host's two handshake messages for a client of version 5: the cookie with the host's
// class versions (the connection class at 4.0.1.0), then the cookie again with ok, the host's
// connection id and the id range.
std::vector<unsigned char> hostHandshake(std::vector<unsigned char> const& cookie, unsigned int hostId,
                                         unsigned int rangeStart, unsigned int rangeEnd);
