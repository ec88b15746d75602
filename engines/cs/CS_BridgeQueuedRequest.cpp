#include "cs/CS_BridgeQueuedRequest.h"

#include <sched.h>

namespace {

// A holder usually settles a queued request within some tens of microseconds: a writer first
// looks that long before it sleeps, which spares it the sleep and the holder the wake-up. Only
// where the holder can run meanwhile, on another processor.
int spinsBeforeSleep()
{
    static int const spins = [] {
        cpu_set_t processors;
        CPU_ZERO(&processors);
        return sched_getaffinity(0, sizeof(processors), &processors) == 0 && CPU_COUNT(&processors) > 1 ? 2000 : 0;
    }();
    return spins;
}

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

bool CS_BridgeQueuedRequest::stage(unsigned char const* bytes, int length)
{
    if (length <= 0)
        return true;
    if (length > StagingLimit - static_cast<int>(m_bytes.size()))
        return false;
    m_bytes.insert(m_bytes.end(), bytes, bytes + length);
    m_lengths.push_back(length);
    m_writer = std::this_thread::get_id();
    return true;
}

void CS_BridgeQueuedRequest::clear()
{
    m_bytes.clear();
    m_lengths.clear();
    m_writer = std::thread::id();
}

void CS_BridgeQueuedRequest::prepare(int dataType)
{
    m_dataType = dataType;
    m_wakeNext = nullptr;
    m_failureCode = 0;
    m_outcome.word().store(static_cast<std::uint32_t>(Outcome::Waiting), std::memory_order_relaxed);
}

CS_BridgeQueuedRequest::Outcome CS_BridgeQueuedRequest::wait(timespec const* deadline)
{
    constexpr auto waiting = static_cast<std::uint32_t>(Outcome::Waiting);
    std::uint32_t seen = m_outcome.word().load(std::memory_order_acquire);
    for (int spin = spinsBeforeSleep(); spin > 0 && seen == waiting; --spin) {
        relax();
        seen = m_outcome.word().load(std::memory_order_acquire);
    }
    while (seen == waiting) {
        if (!m_outcome.waitWhile(waiting, deadline))
            return Outcome::Waiting;
        seen = m_outcome.word().load(std::memory_order_acquire);
    }
    // The holder woke only the first request of its batch; each passes the wake-up on, so that
    // the writers leave one after another instead of all fighting for the processor at once.
    if (m_wakeNext != nullptr)
        corvane::FutexWord::wake(m_wakeNext, 1);
    return static_cast<Outcome>(seen);
}

std::atomic<std::uint32_t>* CS_BridgeQueuedRequest::settle(Outcome outcome, unsigned int failureCode)
{
    m_failureCode = failureCode;
    std::atomic<std::uint32_t>* word = &m_outcome.word();
    word->store(static_cast<std::uint32_t>(outcome), std::memory_order_release);
    return word;
}
