/*
 * Supplies class defaults: routing 2, and a schema match only when major and minor versions agree.
 */
#include "cs/CS_Class.h"

int CS_Class::getDefaultRequestRouting() const
{
    return 2;
}

bool CS_Class::getSchema(CS_Version const& peerVersion) const
{
    return peerVersion.getMajorVersion() == m_version.getMajorVersion() &&
           peerVersion.getMinorVersion() == m_version.getMinorVersion();
}
