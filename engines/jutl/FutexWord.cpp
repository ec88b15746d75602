#include "jutl/FutexWord.h"

#include <cerrno>
#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace corvane {

namespace {

long futex(std::atomic<std::uint32_t>* address, int op, std::uint32_t value, const timespec* deadline,
           std::uint32_t bits)
{
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(address), op | FUTEX_PRIVATE_FLAG, value,
                   deadline, nullptr, bits);
}

}  // namespace

bool FutexWord::waitWhile(std::uint32_t seen, const timespec* deadline)
{
    // FUTEX_WAIT_BITSET takes an absolute deadline on the monotonic clock, so a wait woken early
    // and resumed by the caller never stretches its bound; a deadline already passed ends the
    // wait at once in the kernel.
    const long result = futex(&m_word, FUTEX_WAIT_BITSET, seen, deadline, FUTEX_BITSET_MATCH_ANY);
    if (result == -1 && errno == ETIMEDOUT)
        return false;
    return true;
}

void FutexWord::wake(std::atomic<std::uint32_t>* address, int count)
{
    futex(address, FUTEX_WAKE, static_cast<std::uint32_t>(count), nullptr, 0);
}

void FutexWord::wakeAll(std::atomic<std::uint32_t>* address)
{
    wake(address, INT_MAX);
}

}  // namespace corvane
