#pragma once
// Runs an SSL object over a socket descriptor and remembers which socket that was. The
// connection may close its socket (and the system hand the number to another file) while the
// transport still holds the SSL object; its close alert must then go nowhere rather than into
// whatever now has that number.

#include <sys/types.h>

typedef struct ssl_st SSL;

namespace corvane {

class SSLSocketBinding {
public:
    // SSL_set_fd with fd; false when OpenSSL refuses it or fd is no open file.
    bool bind(SSL* ssl, int fd);
    // True while fd still is the socket that was bound.
    bool isBoundSocket(int fd) const;
    // Sends the close alert when the handshake had finished and the SSL object's descriptor still
    // is the bound socket.
    void shutdown(SSL* ssl) const;

private:
    bool m_bound = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

} // namespace corvane
