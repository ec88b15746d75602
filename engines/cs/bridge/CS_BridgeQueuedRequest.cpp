/*
 * Holds one writer's messages back to back, with their lengths apart, and passes the result
 * between two threads through a single futex word. The writer stages, prepares, then spins or
 * sleeps on the word; the holder settles it once per prepare. The word also records whether the
 * writer sleeps, which spares a wake-up call nobody needs.
 */
#include "cs/bridge/CS_BridgeQueuedRequest.h"

namespace {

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
    // Comparing with the room left avoids overflow in a sum: with 32000 bytes staged, 768 fit and
    // 800 are refused.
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
    m_failureCode = 0;
    // Must run before the request is queued, since it overwrites whatever outcome the word held.
    m_outcome.word().store(static_cast<std::uint32_t>(Outcome::Waiting), std::memory_order_relaxed);
}

CS_BridgeQueuedRequest::Outcome CS_BridgeQueuedRequest::lookFor(int spins)
{
    constexpr auto waiting = static_cast<std::uint32_t>(Outcome::Waiting);
    std::uint32_t seen = m_outcome.word().load(std::memory_order_acquire);
    for (; spins > 0 && seen == waiting; --spins) {
        relax();
        seen = m_outcome.word().load(std::memory_order_acquire);
    }
    // Asleep is no Outcome value, so it is reported as Waiting.
    return seen == Asleep ? Outcome::Waiting : static_cast<Outcome>(seen);
}

CS_BridgeQueuedRequest::Outcome CS_BridgeQueuedRequest::wait(timespec const* deadline)
{
    constexpr auto waiting = static_cast<std::uint32_t>(Outcome::Waiting);
    std::atomic<std::uint32_t>& word = m_outcome.word();
    std::uint32_t seen = word.load(std::memory_order_acquire);
    while (seen == waiting || seen == Asleep) {
        // The mark tells the holder to make the wake-up call; an outcome that comes first fails
        // the exchange and is seen at once.
        if (seen == waiting && !word.compare_exchange_strong(seen, Asleep, std::memory_order_acq_rel))
            continue;
        // On a timeout the word stays Asleep; a second wait then skips the exchange and sleeps at
        // once, and settle still makes the wake-up call.
        if (!m_outcome.waitWhile(Asleep, deadline))
            return Outcome::Waiting;
        seen = word.load(std::memory_order_acquire);
    }
    return static_cast<Outcome>(seen);
}

void CS_BridgeQueuedRequest::settle(Outcome outcome, unsigned int failureCode)
{
    // Stored before the exchange, whose release order makes the code visible to a writer that
    // reads the outcome with acquire.
    m_failureCode = failureCode;
    std::atomic<std::uint32_t>* word = &m_outcome.word();
    // The wake takes the address only: the writer may be gone as soon as it sees the outcome.
    if (word->exchange(static_cast<std::uint32_t>(outcome), std::memory_order_acq_rel) == Asleep)
        corvane::FutexWord::wake(word, 1);
}
