#include "tests/support/SituationRecorder.h"

#include <chrono>

#include "cs/CS_ThreadMonitor.h"

SituationRecorder::Installed::Installed() : m_recorder(new SituationRecorder())
{
    CS_ProgramMonitor::setDefaultMonitor(CS_RCPtr<CS_ProgramMonitor*>(m_recorder));
}

SituationRecorder::Installed::~Installed()
{
    CS_ProgramMonitor::resetDefaultMonitor();
}

int SituationRecorder::respondToSituationImpl()
{
    std::vector<unsigned char> record;
    int const status = callingThreadRecord(record);
    if (status != CS_MonitorStatus::OK)
        return status;
    std::vector<RecordedSituation> situations = situationsOf(record);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_situations.insert(m_situations.end(), situations.begin(), situations.end());
    }
    m_arrived.set();
    return CS_MonitorStatus::OK;
}

std::vector<RecordedSituation> SituationRecorder::taken()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_situations;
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
    for (std::wstring const& text : texts())
        if (text.find(fragment) != std::wstring::npos)
            return true;
    return false;
}

void SituationRecorder::clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_situations.clear();
}

bool SituationRecorder::waitFor(int id, unsigned int ms)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        m_arrived.reset();
        if (!withId(id).empty())
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        m_arrived.wait(static_cast<unsigned int>(left.count()));
    }
}
