#pragma once
// Runs an SSL object over a socket's descriptor and keeps a link to that descriptor. The
// connection may close its socket (and the system hand the number to another file) while the
// transport still holds the SSL object, and the transport may go on any thread, after the
// socket itself: its close alert then goes nowhere, and the number is not even looked at.

#include "Streams/SocketDescriptor.h"

#include <sys/types.h>

typedef struct ssl_st SSL;

namespace corvane {

class SSLSocketBinding {
public:
    // SSL_set_fd with the descriptor's open number; false when the socket has none, the number
    // is no open file or OpenSSL refuses it.
    bool bind(SSL* ssl, SocketDescriptor& descriptor);
    // Runs step (SSL_connect, SSL_accept) with the bound socket's descriptor held, so that a
    // close on another thread (the set-up deadline) only shuts the socket down under the
    // handshake's wait and the number stays the session's until step returns. step's result;
    // -1 without calling it when the socket has been closed already.
    int handshake(SSL* ssl, int (*step)(SSL*)) const;
    // Sends the close alert when the handshake had finished and the bound socket is still open,
    // holding its descriptor meanwhile (SocketDescriptor::Use) so that no other thread can give
    // the number back during the alert.
    void shutdown(SSL* ssl) const;

private:
    // True while fd, held by a use, still is the socket that was bound (and not a later one
    // that the descriptor adopted under the same number).
    bool isBoundSocket(int fd) const;

    SocketDescriptor::Link m_descriptor;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

} // namespace corvane
