/*
 * Keeps a copy of the thread's situation record whenever a thread responds, and lets a test query
 * the copies or wait for one. The responding thread stores its response under the lock and then
 * sets a signal; waiting threads check the stored responses again each time it wakes them. Queries
 * work on copies or under the same lock, so they may run while other threads respond.
 */
#include "tests/support/SituationRecorder.h"

#include <algorithm>
#include <chrono>

#include "cs/runtime/CS_ThreadMonitor.h"

namespace {

bool holdsText(std::vector<RecordedSituation> const& situations, std::wstring const& fragment)
{
    return std::any_of(situations.begin(), situations.end(), [&](RecordedSituation const& situation) {
        return std::any_of(situation.texts.begin(), situation.texts.end(),
                           [&](std::wstring const& text) { return text.find(fragment) != std::wstring::npos; });
    });
}

} // namespace

SituationRecorder::Installed::Installed() : m_recorder(new SituationRecorder())
{
    CS_ProgramMonitor::setDefaultMonitor(CS_RCPtr<CS_ProgramMonitor*>(m_recorder));
}

SituationRecorder::Installed::~Installed()
{
    CS_ProgramMonitor::resetDefaultMonitor();
}

// Runs on the thread that responds, since the record read is the calling thread's own. A record
// that cannot be read stores nothing and its status is passed back.
int SituationRecorder::respondToSituationImpl()
{
    std::vector<unsigned char> record;
    int const status = callingThreadRecord(record);
    if (status != CS_MonitorStatus::OK)
        return status;
    Response response = situationsOf(record);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_responses.push_back(std::move(response));
    }
    // Set only after the response is stored, so that a woken waiter finds it.
    m_arrived.set();
    return CS_MonitorStatus::OK;
}

// Flattens the responses into one list of copies. It takes the lock itself, and the mutex is not
// recursive, so callers must not hold it.
std::vector<RecordedSituation> SituationRecorder::taken()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<RecordedSituation> out;
    for (Response const& response : m_responses)
        out.insert(out.end(), response.begin(), response.end());
    return out;
}

std::vector<RecordedSituation> SituationRecorder::withId(int id)
{
    std::vector<RecordedSituation> out;
    for (RecordedSituation const& situation : taken())
        if (situation.id == id)
            out.push_back(situation);
    return out;
}

std::vector<std::wstring> SituationRecorder::texts()
{
    std::vector<std::wstring> out;
    for (RecordedSituation const& situation : taken())
        out.insert(out.end(), situation.texts.begin(), situation.texts.end());
    return out;
}

bool SituationRecorder::hasText(std::wstring const& fragment)
{
    return holdsText(taken(), fragment);
}

size_t SituationRecorder::responses()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_responses.size();
}

// Counts responses, not texts: one response with the fragment in two of its texts adds 1.
int SituationRecorder::responsesWithText(std::wstring const& fragment)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(std::count_if(m_responses.begin(), m_responses.end(),
                                          [&](Response const& response) { return holdsText(response, fragment); }));
}

void SituationRecorder::clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_responses.clear();
}

// Situations recorded before the call count too; call clear first to wait for a new one.
bool SituationRecorder::waitFor(int id, unsigned int ms)
{
    return waitUntil([&] { return !withId(id).empty(); }, ms);
}

bool SituationRecorder::waitForText(std::wstring const& fragment, unsigned int ms)
{
    return waitUntil([&] { return hasText(fragment); }, ms);
}

bool SituationRecorder::waitUntil(std::function<bool()> const& arrived, unsigned int ms)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // The reset has to come before the check. A response that arrives after the check then
        // leaves the signal set and the wait returns; resetting after the check could wipe it out
        // and sleep through it.
        m_arrived.reset();
        if (arrived())
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Whole milliseconds only, so less than one left counts as expired. The condition has been
        // checked by then, even when ms is 0.
        if (left.count() <= 0)
            return false;
        m_arrived.wait(static_cast<unsigned int>(left.count()));
    }
}
