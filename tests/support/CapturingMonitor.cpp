/*
 * Copies the calling thread's record each time the monitor is asked to respond, and answers
 * questions about the copies by searching their raw bytes. The list is guarded by one mutex, and
 * each addition wakes the threads in waitFor.
 */
#include "tests/support/CapturingMonitor.h"

#include <algorithm>
#include <chrono>

#include "cs/CS_ThreadMonitor.h"
#include "tests/support/ThreadRecord.h"

bool recordHoldsText(std::vector<unsigned char> const& record, std::wstring const& text)
{
    auto const* first = reinterpret_cast<unsigned char const*>(text.c_str());
    // The terminator is part of the search, so the text must end where a string in the record
    // ends: "ab" is found in "cab" but not in "abc".
    std::vector<unsigned char> wide(first, first + (text.size() + 1) * sizeof(wchar_t));
    return std::search(record.begin(), record.end(), wide.begin(), wide.end()) != record.end();
}

int CapturingMonitor::respondToSituationImpl()
{
    std::vector<unsigned char> record;
    // The record is fetched before the lock is taken. If that fails, nothing is stored and no
    // waiter is woken.
    if (callingThreadRecord(record) == CS_MonitorStatus::OK) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.push_back(std::move(record));
        m_added.notify_all();
    }
    return 0;
}

int CapturingMonitor::reportCount(std::wstring const& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return countLocked(text);
}

bool CapturingMonitor::waitFor(std::wstring const& text, int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Calls countLocked rather than reportCount: the mutex is already held here and cannot be
    // locked twice by one thread.
    return m_added.wait_for(lock, std::chrono::milliseconds(ms), [&] { return countLocked(text) > 0; });
}

int CapturingMonitor::countLocked(std::wstring const& text)
{
    // Counts records, not occurrences: a record that holds the text twice adds one. The caller
    // must hold m_mutex.
    return static_cast<int>(std::count_if(m_records.begin(), m_records.end(),
                                          [&](std::vector<unsigned char> const& r) { return recordHoldsText(r, text); }));
}

bool CapturingMonitor::reported(std::wstring const& text)
{
    return reportCount(text) > 0;
}

size_t CapturingMonitor::reports()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records.size();
}
