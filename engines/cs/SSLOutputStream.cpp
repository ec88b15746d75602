/*
 * Passes each write on to the SSL endpoint and throws the missing-object code when there is none.
 */
#include "cs/SSLOutputStream.h"

#include "cs/CS_Exception.h"
#include "cs/CS_MessageCodes.h"
#include "cs/SSLEndpoint.h"

namespace corvane {

void SSLOutputStream::write(unsigned char const* b, int off, int n)
{
    if (m_endpoint == nullptr)
        throw CS_Exception(msg::MissingObject);
    m_endpoint->write(b, off, n);
}

} // namespace corvane
