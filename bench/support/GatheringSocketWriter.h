#pragma once
// The plain peer of many writers on one socket: a writer appends its message under a short lock
// and, when nobody is sending, becomes the sender and sends everything gathered so far outside
// the lock, again and again while more has been gathered meanwhile, so that the socket sees few
// large writes and no writer sleeps on a lock held through a send.
//
// Two kinds of writer, by when a write returns:
// - AsSoonAsGathered: when its message is appended, whoever carries it;
// - WhenSent ("group commit"): only once the send that carried its message is done, as a bridge
//   writer does. A writer whose bytes someone else carries sleeps on a futex word of its own,
//   without spinning or polling, and the sender of that batch wakes exactly the writers whose
//   bytes the batch held, once it is on the socket (no system call for one that has not gone to
//   sleep yet).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "bench/support/SocketPair.h"
#include "jutl/FutexWord.h"

class GatheringSocketWriter {
public:
    enum class Returns { AsSoonAsGathered, WhenSent };

    GatheringSocketWriter(int socket, Returns returns) : m_socket(socket), m_returns(returns) {}
    GatheringSocketWriter(GatheringSocketWriter const&) = delete;
    GatheringSocketWriter& operator=(GatheringSocketWriter const&) = delete;

    void write(unsigned char const* bytes, size_t n)
    {
        Waiter& self = callingWriter();
        std::unique_lock<std::mutex> lock(m_lock);
        m_pending.insert(m_pending.end(), bytes, bytes + n);
        if (m_sending) {
            if (m_returns == Returns::AsSoonAsGathered)
                return;
            self.state.word().store(Waiting, std::memory_order_relaxed);
            m_pendingWriters.push_back(&self);
            lock.unlock();
            self.sleepUntilSent();
            return;
        }
        m_sending = true;
        while (!m_pending.empty()) {
            m_sent.swap(m_pending);
            m_sentWriters.swap(m_pendingWriters);
            lock.unlock();
            SocketPair::writeAll(m_socket, m_sent.data(), m_sent.size());
            for (Waiter* writer : m_sentWriters)
                writer->wake();
            m_sent.clear();
            m_sentWriters.clear();
            lock.lock();
        }
        m_sending = false;
    }

private:
    enum : std::uint32_t { Sent = 0, Waiting = 1, Asleep = 2 };

    // A writer thread's own word: Waiting while its bytes wait for their send, Asleep once it
    // sleeps on it, Sent when the send is done.
    struct Waiter {
        corvane::FutexWord state{Sent};

        void sleepUntilSent()
        {
            std::uint32_t seen = Waiting;
            while (seen != Sent) {
                if (seen == Waiting && !state.word().compare_exchange_strong(seen, Asleep, std::memory_order_acquire))
                    continue;
                state.waitWhile(Asleep, nullptr);
                seen = state.word().load(std::memory_order_acquire);
            }
        }
        void wake()
        {
            if (state.word().exchange(Sent, std::memory_order_release) == Asleep)
                corvane::FutexWord::wake(&state.word(), 1);
        }
    };

    // The calling thread's own word, the same for every write it makes.
    static Waiter& callingWriter()
    {
        static thread_local Waiter waiter;
        return waiter;
    }

    int const m_socket;
    Returns const m_returns;
    std::mutex m_lock;
    std::vector<unsigned char> m_pending;
    std::vector<Waiter*> m_pendingWriters;  // whose bytes m_pending holds (WhenSent only)
    std::vector<unsigned char> m_sent;      // the sender's, outside the lock
    std::vector<Waiter*> m_sentWriters;     // the sender's, outside the lock
    bool m_sending = false;
};
