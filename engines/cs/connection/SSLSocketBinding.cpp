/*
 * Ties an SSL object to a socket by descriptor number, device and inode; a handshake checks the
 * number first, a close alert the device and inode as well, and both keep the descriptor in use
 * meanwhile.
 */
#include "cs/connection/SSLSocketBinding.h"

#include "platform/process/PipeSignalBlock.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <sys/stat.h>

namespace corvane {

bool SSLSocketBinding::bind(SSL* ssl, SocketDescriptor& descriptor)
{
    SocketDescriptor::Use const use(descriptor);
    struct stat info{};
    if (!use || ::fstat(use.fd(), &info) != 0 || SSL_set_fd(ssl, use.fd()) != 1)
        return false;
    // Set only once every check has passed, so a failed bind leaves the former binding as it was.
    m_descriptor = descriptor.link();
    m_device = info.st_dev;
    m_inode = info.st_ino;
    return true;
}

bool SSLSocketBinding::isBoundSocket(int fd) const
{
    struct stat info{};
    return ::fstat(fd, &info) == 0 && info.st_dev == m_device && info.st_ino == m_inode;
}

int SSLSocketBinding::handshake(SSL* ssl, int (*step)(SSL*)) const
{
    SocketDescriptor::Use const use(m_descriptor);
    if (!use || SSL_get_fd(ssl) != use.fd())
        return -1;
    PipeSignalBlock const peerMayBeGone;
    return step(ssl);
}

void SSLSocketBinding::shutdown(SSL* ssl) const
{
    if (ssl == nullptr || !SSL_is_init_finished(ssl))
        return;
    SocketDescriptor::Use const use(m_descriptor);
    if (!use || SSL_get_fd(ssl) != use.fd() || !isBoundSocket(use.fd()))
        return;
    PipeSignalBlock const peerMayBeGone;
    SSL_shutdown(ssl);
    // A failed alert leaves its error in this thread's OpenSSL queue, where SSL_get_error after a
    // later TLS call would take it for that call's own.
    ERR_clear_error();
}

} // namespace corvane
