/*
 * Hands out component ids from a range and takes released ones back. The range comes from a
 * process-wide source that must be set before a manager is constructed. New ids count upwards, and
 * released ids wait in a queue before reuse. Issued ids are also kept as a few runs, so that a
 * changed range can skip them.
 */
#include "cs/CS_IdManager.h"

#include "cs/CS_Exception.h"
#include "cs/CS_MessageCodes.h"

#include <algorithm>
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
    // Reuse starts only when more than the threshold of ids are waiting. Releases go in at the
    // front and the back is taken, so the id released longest ago returns first.
    if (m_freeIds.size() > kRecycleThreshold) {
        const unsigned int id = m_freeIds.back();
        m_freeIds.pop_back();
        m_waiting.erase(id);
        return id;
    }
    // The range is used up: 0 tells the caller that there is no id, even if a few released ones
    // still wait.
    if (m_nextId > m_maximum)
        return 0;
    const auto id = static_cast<unsigned int>(m_nextId++);
    noteIssued(id);
    return id;
}

void CS_IdManager::noteIssued(unsigned int id)
{
    if (m_runs > 0 && m_issued[m_runs - 1].second + 1ull == id) {
        m_issued[m_runs - 1].second = id;
        return;
    }
    if (m_runs == kRuns) {
        // With the table full, the two oldest runs become one that also covers the gap: 10-20 and
        // 50-60 become 10-60. Ids in the gap may be skipped later, but no issued id is forgotten.
        m_issued[0] = {std::min(m_issued[0].first, m_issued[1].first), std::max(m_issued[0].second, m_issued[1].second)};
        std::move(m_issued.begin() + 2, m_issued.end(), m_issued.begin() + 1);
        --m_runs;
    }
    m_issued[m_runs++] = {id, id};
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
    for (size_t i = 0; i < m_runs; ++i) {
        auto const [first, last] = m_issued[i];
        // Moves the start past each issued run that overlaps the new range: with 100-150 issued
        // and a range of 120-200, the next id is 151.
        if (first <= maximum && last >= minimum)
            m_nextId = std::max(m_nextId, std::min(last, maximum) + 1ull);
    }
    m_minimum = minimum;
    m_maximum = maximum;
}

void CS_IdManager::getIdRange(unsigned int& minimum, unsigned int& maximum) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    minimum = m_minimum;
    maximum = m_maximum;
}
