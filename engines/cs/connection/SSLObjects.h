#pragma once
// The TLS context and the SSL object of one transport, owned together: made in that order, run
// over the connection's socket, and given up in the reverse order, the SSL object after its close
// alert where the socket is still the one it was bound to (see SSLSocketBinding).

#include "cs/connection/SSLSocketBinding.h"

class CS_Connection;
class SocketDescriptor;
typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_method_st SSL_METHOD;

namespace corvane {

// The descriptor of the connection's socket; null without a connection, socket or
// implementation.
SocketDescriptor* socketDescriptorOf(CS_Connection const* connection);

class SSLObjects {
public:
    SSLObjects() = default;
    ~SSLObjects() { release(); }
    SSLObjects(SSLObjects const&) = delete;
    SSLObjects& operator=(SSLObjects const&) = delete;

    // A new context for method (what was held is released first); false when OpenSSL cannot
    // make it.
    bool makeContext(SSL_METHOD const* method);
    // The SSL object of the context; false without a context or when OpenSSL cannot make it.
    bool makeSSL();
    // Runs the SSL object over the connection's socket; false when the connection has no
    // socket, or as SSLSocketBinding::bind.
    bool bind(CS_Connection const* connection);

    // The TLS handshake step (SSL_connect, SSL_accept) on the SSL object, as
    // SSLSocketBinding::handshake.
    int handshake(int (*step)(SSL*)) const { return m_binding.handshake(m_ssl, step); }

    // Null until made and after release; owned here.
    SSL_CTX* context() const { return m_context; }
    SSL* ssl() const { return m_ssl; }

    // Sends the close alert where the binding allows it and frees the SSL object and the context.
    void release();

private:
    SSL_CTX* m_context = nullptr;
    SSL* m_ssl = nullptr;
    SSLSocketBinding m_binding;
};

} // namespace corvane
