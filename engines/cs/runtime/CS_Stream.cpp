/*
 * Starts each tag at the Unset value and restores it when a message is reused.
 */
#include "cs/runtime/CS_Stream.h"

CS_Stream::CS_Stream()
{
    clearTags();
}

CS_Stream::~CS_Stream() = default;

void CS_Stream::clearTags()
{
    m_methodId = 0xFFFFFFFFu;
    m_objectId = 0xFFFFFFFFu;
    m_messageType = Unset;
}
