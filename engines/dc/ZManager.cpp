/*
 * Keeps a flat vector of window ids with the topmost at index 0 and edits it in place. The public
 * operations narrow an id to 32 bits, look it up with a linear find, and then insert, erase or
 * rotate, so the others keep their relative order. Nothing here reads the window map or calls
 * syncStackOrder.
 */
#include "dc/ZManager.h"

#include <algorithm>

ZManager::~ZManager() = default;

void ZManager::init(unsigned int sessionId, DCWindowMap* windows)
{
    m_sessionId = sessionId;
    m_windows = windows;
    m_order.clear();
}

long ZManager::find(uint32_t id) const
{
    auto at = std::find(m_order.begin(), m_order.end(), id);
    return at == m_order.end() ? -1 : at - m_order.begin();
}

void ZManager::manageWindow(unsigned long id)
{
    const auto key = static_cast<uint32_t>(id);
    if (find(key) < 0)
        m_order.push_back(key);
}

void ZManager::unmanageWindow(unsigned long id)
{
    const long at = find(static_cast<uint32_t>(id));
    if (at < 0)
        return;
    m_order.erase(m_order.begin() + at);
    if (m_order.empty())
        m_order.shrink_to_fit();
}

// The rotation moves one entry to the front and shifts those above it down: raising C in A B C
// gives C A B. Index 0 is already on top, so only at > 0 has work to do.
void ZManager::raiseWindow(unsigned long id)
{
    const long at = find(static_cast<uint32_t>(id));
    if (at > 0)
        std::rotate(m_order.begin(), m_order.begin() + at, m_order.begin() + at + 1);
}

void ZManager::placeWindow(unsigned long id, unsigned long afterId)
{
    const long from = find(static_cast<uint32_t>(id));
    const long after = find(static_cast<uint32_t>(afterId));
    if (from < 0 || after < 0 || from == after)
        return;
    auto begin = m_order.begin();
    // Removing the window from above shifts the after window up one, so the target is after - 1:
    // in A B C D, placing A by D gives B C A D. From below the target is after + 1: placing D by A
    // gives A D B C.
    if (from < after)
        std::rotate(begin + from, begin + from + 1, begin + after);
    else
        std::rotate(begin + after + 1, begin + from, begin + from + 1);
}

void ZManager::setStackOrder(const unsigned long* ids, int count)
{
    // The sign test comes first, since a negative count cast to unsigned long would be huge.
    if (count <= 0 || ids == nullptr || static_cast<unsigned long>(count) > m_order.size())
        return;
    std::vector<uint32_t> order;
    order.reserve(m_order.size());
    for (int i = 0; i < count; ++i) {
        const auto key = static_cast<uint32_t>(ids[i]);
        if (find(key) >= 0 && std::find(order.begin(), order.end(), key) == order.end())
            order.push_back(key);
    }
    // Appending the unnamed windows keeps the list complete: with 1 2 3 4 and the ids 3 9 3, the
    // result is 3 1 2 4.
    for (uint32_t key : m_order)
        if (std::find(order.begin(), order.end(), key) == order.end())
            order.push_back(key);
    m_order = std::move(order);
}
