/*
 * Ties a class registration to a scope; the name is kept as a pointer, so the string must outlive
 * the object.
 */
#include "tests/cs/support/ScopedRegistration.h"

#include "cs/component/CS_ComponentServer.h"

ScopedRegistration::ScopedRegistration(wchar_t const* name, CS_Class* cls) : m_name(name)
{
    CS_ComponentServer::getServer()->registerClass(name, cls);
}

ScopedRegistration::~ScopedRegistration()
{
    // The server may have been shut down before this scope ends.
    if (CS_ComponentServer* server = CS_ComponentServer::getServer())
        server->unregisterClass(m_name, nullptr);
}
