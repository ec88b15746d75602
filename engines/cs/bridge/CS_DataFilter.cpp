/*
 * Passes a transfer when both router pointers are non-null; the stored open flag plays no part.
 */
#include "cs/bridge/CS_DataFilter.h"

bool CS_DataFilter::isAllowedTransfer(CS_BridgeRouter const* source, CS_BridgeRouter const* target, int)
{
    return source != nullptr && target != nullptr;
}

bool CS_DataFilter::isOpen() const
{
    return m_open;
}

void CS_DataFilter::setOpen(bool open)
{
    m_open = open;
}
