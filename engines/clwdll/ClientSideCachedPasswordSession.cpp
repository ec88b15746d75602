// The cached-password store reached through a session: the session's host name keys the file.

#include "clwdll/ClientSideCachedPassword.h"
#include "clwdll/Session_c.h"

namespace {

// Keeps an error code that is already set. The result is always false, so callers can return it
// directly.
bool refuseMissingSession(unsigned int& error)
{
    if (error == 0)
        error = corvane::msg::MissingArgument;
    return false;
}

} // namespace

// The null test short-circuits before the session is used. With no error parameter, a missing
// session looks the same as a host without a password.
bool ClientSideCachedPassword::hasCachedPassword(const Session_c* session)
{
    return session != nullptr && hasCachedPassword(session->GetHostName());
}

bool ClientSideCachedPassword::setCachedPassword(const Session_c* session, _CRYPTOAPI_BLOB* blob, unsigned int& error)
{
    if (session == nullptr)
        return refuseMissingSession(error);
    // The host-name overload is virtual, so a subclass that overrides it is reached through a
    // session as well.
    return setCachedPassword(session->GetHostName(), blob, error);
}

bool ClientSideCachedPassword::getCachedPassword(const Session_c* session, _CRYPTOAPI_BLOB* blob, unsigned int& error)
{
    if (session == nullptr)
        return refuseMissingSession(error);
    return getCachedPassword(session->GetHostName(), blob, error);
}

bool ClientSideCachedPassword::deleteCachedPassword(const Session_c* session)
{
    return session != nullptr && deleteCachedPassword(session->GetHostName());
}
