/*
 * Recognises the bound socket by the device and inode numbers from fstat, because a descriptor
 * number alone can be reused after a close.
 */
#include "cs/SSLSocketBinding.h"

#include "platform/process/PipeSignalBlock.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <sys/stat.h>

namespace corvane {

bool SSLSocketBinding::bind(SSL* ssl, int fd)
{
    struct stat info{};
    if (fd < 0 || ::fstat(fd, &info) != 0 || SSL_set_fd(ssl, fd) != 1)
        return false;
    // Recorded only after both calls succeeded, so a failed bind leaves the earlier record
    // untouched.
    m_bound = true;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    return true;
}

bool SSLSocketBinding::isBoundSocket(int fd) const
{
    struct stat info{};
    return m_bound && fd >= 0 && ::fstat(fd, &info) == 0 && info.st_dev == m_device && info.st_ino == m_inode;
}

void SSLSocketBinding::shutdown(SSL* ssl) const
{
    if (ssl == nullptr || !SSL_is_init_finished(ssl) || !isBoundSocket(SSL_get_fd(ssl)))
        return;
    // Needed before SSL_shutdown, whose write can raise SIGPIPE when the peer has gone.
    PipeSignalBlock const peerMayBeGone;
    SSL_shutdown(ssl);
    // Errors left in the thread's queue would confuse a later SSL_get_error.
    ERR_clear_error();
}

} // namespace corvane
