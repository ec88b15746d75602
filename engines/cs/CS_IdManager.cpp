#include "cs/CS_IdManager.h"

#include "cs/CS_Exception.h"
#include "cs/CS_MessageCodes.h"

#include <atomic>

namespace {

std::atomic<CS_IdManager::RangeSource> g_rangeSource{nullptr};

} // namespace

void CS_IdManager::setRangeSource(RangeSource source)
{
    g_rangeSource.store(source);
}

CS_IdManager::CS_IdManager()
{
    const RangeSource source = g_rangeSource.load();
    if (source == nullptr || !source(m_minimum, m_maximum))
        throw CS_Exception(corvane::msg::MissingObject);
    m_nextId = m_minimum;
}

unsigned int CS_IdManager::createId()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_freeIds.size() > kRecycleThreshold) {
        const unsigned int id = m_freeIds.back();
        m_freeIds.pop_back();
        m_waiting.erase(id);
        return id;
    }
    // After the id 0xFFFFFFFF the next id wraps below the minimum: that too ends the range.
    if (m_nextId > m_maximum || m_nextId < m_minimum)
        return 0;
    return m_nextId++;
}

void CS_IdManager::releaseId(unsigned int id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (id < m_minimum || id > m_maximum)
        return;
    // An id queued twice would later be handed to two live components.
    if (!m_waiting.insert(id).second)
        return;
    m_freeIds.push_front(id);
}

void CS_IdManager::setIdRange(unsigned int minimum, unsigned int maximum)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (minimum == m_minimum)
        return;
    m_nextId = minimum;
    m_minimum = minimum;
    m_maximum = maximum;
}

void CS_IdManager::getIdRange(unsigned int& minimum, unsigned int& maximum) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    minimum = m_minimum;
    maximum = m_maximum;
}
