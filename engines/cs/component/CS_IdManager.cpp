/*
 * Hands out ids from a range that can be moved while earlier ids are still in use. Fresh ids come
 * from a counter and are noted as runs; released ids enter a queue that createId prefers once it
 * is long enough. Moving the range closes the present run and places the counter above the noted
 * ids that fall inside the new range. After construction this state is used under one mutex, which
 * closeCurrentRun expects its caller to hold.
 */
#include "cs/component/CS_IdManager.h"

#include "cs/component/CS_Exception.h"
#include "cs/runtime/CS_MessageCodes.h"

#include <algorithm>
#include <atomic>
#include <iterator>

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
    // With 21 ids waiting one is taken from the back and 20 stay. With 20 or fewer only the
    // counter is used, even when it has run past the maximum.
    if (m_freeIds.size() > kRecycleThreshold) {
        const unsigned int id = m_freeIds.back();
        m_freeIds.pop_back();
        m_waiting.erase(id);
        return id;
    }
    if (m_nextId > m_maximum)
        return 0;
    const auto id = static_cast<unsigned int>(m_nextId++);
    if (!m_currentUsed)
        m_current.first = id;
    m_current.last = id;
    m_currentUsed = true;
    return id;
}

void CS_IdManager::closeCurrentRun()
{
    if (!m_currentUsed)
        return;
    m_currentUsed = false;
    const auto after = std::find_if(m_earlier.begin(), m_earlier.end(),
                                    [this](const Run& run) { return run.first > m_current.first; });
    auto at = m_earlier.insert(after, m_current);
    // Join with the run before and the runs after where they overlap or touch.
    if (at != m_earlier.begin() && std::prev(at)->last + 1ull >= at->first) {
        // Runs 1-5 and 6-9 touch, since 5 + 1 >= 6, and become 1-9. The larger end is kept because
        // the earlier run may already reach further.
        std::prev(at)->last = std::max(std::prev(at)->last, at->last);
        at = std::prev(m_earlier.erase(at));
    }
    auto next = std::next(at);
    // A loop, because a long run can cover several later ones. The sum is made in 64 bits, so an
    // end of 0xFFFFFFFF does not wrap to 0.
    while (next != m_earlier.end() && at->last + 1ull >= next->first) {
        at->last = std::max(at->last, next->last);
        next = m_earlier.erase(next);
    }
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
    // Tested before anything changes, so the throw leaves the range and the runs as they were.
    if (m_currentUsed && m_earlier.size() >= MaxRuns)
        throw CS_Exception(corvane::msg::TextMessage, L"The id range cannot move again: its record of handed-out ids is full.", nullptr);
    closeCurrentRun();
    m_nextId = minimum;
    for (const Run& run : m_earlier) {
        // For a new range 100-200, a noted run 90-120 moves the next id to 121, and a run 150-300
        // moves it to 201, past the maximum, so no fresh id is left.
        if (run.first <= maximum && run.last >= minimum)
            m_nextId = std::max(m_nextId, std::min(run.last, maximum) + 1ull);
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
