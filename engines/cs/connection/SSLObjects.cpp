/*
 * Builds the TLS objects in steps, makeContext, makeSSL, then bind, each reporting failure by
 * false, and leaves whatever was made in the members for release to free.
 */
#include "cs/connection/SSLObjects.h"

#include "Streams/Socket.h"
#include "Streams/SocketImpl.h"
#include "cs/connection/CS_Connection.h"

#include <openssl/ssl.h>

namespace corvane {

SocketDescriptor* socketDescriptorOf(CS_Connection const* connection)
{
    Socket* const socket = connection != nullptr ? connection->getSocket() : nullptr;
    SocketImpl* const impl = socket != nullptr ? socket->getImpl() : nullptr;
    return impl != nullptr ? &impl->sharedDescriptor() : nullptr;
}

bool SSLObjects::bind(CS_Connection const* connection)
{
    SocketDescriptor* const descriptor = socketDescriptorOf(connection);
    return descriptor != nullptr && m_binding.bind(m_ssl, *descriptor);
}

bool SSLObjects::makeContext(SSL_METHOD const* method)
{
    release();
    m_context = SSL_CTX_new(method);
    return m_context != nullptr;
}

bool SSLObjects::makeSSL()
{
    if (m_context == nullptr)
        return false;
    m_ssl = SSL_new(m_context);
    return m_ssl != nullptr;
}

void SSLObjects::release()
{
    if (m_ssl != nullptr) {
        // The alert goes out through the SSL object, so it comes before SSL_free; the pointers are
        // nulled so that the destructor's release after an explicit one does nothing.
        m_binding.shutdown(m_ssl);
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    if (m_context != nullptr) {
        SSL_CTX_free(m_context);
        m_context = nullptr;
    }
}

} // namespace corvane
