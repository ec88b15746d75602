#include "cs/RCObject.h"

namespace corvane {

int RCObject::addRef() noexcept
{
    // A compare-and-swap loop, so that a count which has fallen to zero is never raised again,
    // not even by two threads that race for it. Only the thread that takes the count from 0 to 1
    // sets the flag, before it returns its reference; the count cannot fall back to zero earlier.
    int count = m_refCount.load(std::memory_order_acquire);
    for (;;) {
        if (count <= 0 && m_everReferenced.load(std::memory_order_acquire))
            return -1;
        if (m_refCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel,
                                             std::memory_order_acquire))
            break;
    }
    if (count == 0)
        m_everReferenced.store(true, std::memory_order_release);
    return count + 1;
}

int RCObject::removeRef() noexcept
{
    const int count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count != 0)
        return count;
    try {
        deleteThis();
    } catch (...) {
        // A subclass's destruction may throw anything; the result -1 reports it to the caller.
        return -1;
    }
    return 0;
}

} // namespace corvane
