#pragma once
// Reads and writes a connection's bytes through its TLS session instead of the socket streams,
// and owns the pair of streams that the protocol handler stacks its streams on.

#include "Streams/SocketDescriptor.h"
#include "cs/connection/SSLSessionIO.h"

#include <memory>
#include <mutex>

class CS_Connection;
class Socket;
typedef struct ssl_st SSL;

namespace corvane {

class SSLInputStream;
class SSLOutputStream;

class SSLEndpoint : public SSLSessionIO {
public:
    // Neither is owned; the SSL object already runs over the connection's socket descriptor.
    // Every TLS call and every wait between tries holds that descriptor (SocketDescriptor::Use),
    // so that the connection's close on another thread only shuts the socket down under them
    // and the number stays ours until the last call returns.
    SSLEndpoint(CS_Connection* connection, SSL* ssl);
    SSLEndpoint(SSLEndpoint const&) = delete;
    SSLEndpoint& operator=(SSLEndpoint const&) = delete;
    virtual ~SSLEndpoint();

    SSLInputStream* getInputStream() const { return m_inputStream.get(); }
    SSLOutputStream* getOutputStream() const { return m_outputStream.get(); }

    // Bytes the socket holds plus the decrypted bytes waiting in the TLS session. IOException
    // when there is no connection, socket or socket implementation.
    int available() override;
    // Waits for data, then returns what one TLS read gives, at least 1 byte, at most n (0 for
    // n = 0). ArrayIndexOutOfBoundsException "SSL read" for a negative offset or length; an
    // IOException naming the TLS error otherwise, "SSL received shutdown" once the peer has
    // closed the session; InterruptedIOException "Read timed out" when the socket has a
    // receive time-out and nothing came in time.
    int read(unsigned char* b, int off, int n) override;
    // Sends all n bytes (nothing for n = 0) or raises IOException; sockets with a time-out or
    // overlapped output are refused before anything is sent.
    void write(unsigned char const* b, int off, int n) override;

    // Forgets the connection and the SSL object and deletes both streams.
    void release();

private:
    Socket* socket() const;
    // The failure of a call on a socket that was closed, destroyed or never had a descriptor.
    [[noreturn]] static void raiseClosed(char const* text);

    CS_Connection* m_connection;
    SSL* m_ssl;
    SocketDescriptor::Link m_descriptor;  // the connection's socket's; empty without a socket
    std::unique_ptr<SSLInputStream> m_inputStream;
    std::unique_ptr<SSLOutputStream> m_outputStream;
    // An SSL object takes one call at a time: the reading thread and the sending threads take
    // turns, and nobody holds it while waiting for the peer's bytes.
    std::mutex m_sslLock;
};

} // namespace corvane
