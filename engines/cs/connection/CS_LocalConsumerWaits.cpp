#include "cs/connection/CS_LocalConsumerWaits.h"

namespace {

// The waits of the connection that this thread reads, while it reads it.
thread_local CS_LocalConsumerWaits* t_reading = nullptr;

}  // namespace

CS_LocalConsumerWaits::Reading::Reading(CS_LocalConsumerWaits& waits) : m_outer(t_reading)
{
    t_reading = &waits;
}

CS_LocalConsumerWaits::Reading::~Reading()
{
    t_reading = m_outer;
}

CS_LocalConsumerWaits::Wait::Wait(bool counts) : m_waits(counts ? t_reading : nullptr)
{
    if (m_waits != nullptr)
        m_waits->m_edges.fetch_add(1);
}

CS_LocalConsumerWaits::Wait::~Wait()
{
    if (m_waits != nullptr)
        m_waits->m_edges.fetch_add(1);
}
