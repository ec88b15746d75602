#include "tests/support/SituationRecorder.h"

#include <chrono>
#include <cstring>

#include "cs/CS_ThreadMonitor.h"
#include "cs/CS_ThreadMonitorPool.h"

namespace {

unsigned int item(unsigned char const* at)
{
    return static_cast<unsigned int>(at[0]) | static_cast<unsigned int>(at[1]) << 8 |
           static_cast<unsigned int>(at[2]) << 16 | static_cast<unsigned int>(at[3]) << 24;
}

// Splits the byte-array form of a thread's record into its situations.
std::vector<RecordedSituation> parse(unsigned char const* bytes, int length)
{
    std::vector<RecordedSituation> out;
    int at = CS_ThreadMonitor::kHeaderSize;
    while (at + 4 <= length) {
        unsigned int kind = item(bytes + at);
        at += 4;
        if (kind == CS_ThreadMonitor::kSituationItem && at + 8 <= length) {
            RecordedSituation situation;
            situation.id = static_cast<int>(item(bytes + at));
            situation.module = item(bytes + at + 4);
            at += 8;
            out.push_back(situation);
        } else if ((kind == CS_ThreadMonitor::kSignedItem || kind == CS_ThreadMonitor::kUnsignedItem) &&
                   at + 4 <= length && !out.empty()) {
            unsigned int value = item(bytes + at);
            out.back().numbers.push_back(kind == CS_ThreadMonitor::kSignedItem
                                             ? static_cast<long long>(static_cast<int>(value))
                                             : static_cast<long long>(value));
            at += 4;
        } else if (kind == CS_ThreadMonitor::kTextItem && at + 4 <= length && !out.empty()) {
            int count = static_cast<int>(item(bytes + at));
            at += 4;
            std::wstring text;
            for (int i = 0; i + 4 <= count && at + 4 <= length; i += 4, at += 4) {
                wchar_t c = static_cast<wchar_t>(item(bytes + at));
                if (c != 0)
                    text.push_back(c);
            }
            out.back().texts.push_back(text);
        } else {
            break;
        }
    }
    return out;
}

}  // namespace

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
    CS_ThreadMonitorPool* pool = CS_ProgramMonitor::getThreadMonitorPool();
    if (pool == nullptr)
        return CS_MonitorStatus::NoPool;
    std::vector<unsigned char> bytes(CS_ThreadMonitor::kByteArraySize);
    int length = 0;
    int status = pool->getMonitor()->toByteArray(bytes.data(), &length);
    if (status != CS_MonitorStatus::OK)
        return status;
    std::vector<RecordedSituation> situations = parse(bytes.data(), length);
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
