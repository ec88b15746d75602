#pragma once
// A bridge channel's request that waits for another thread's batch: while another thread holds
// the bridge's outbound lock, the channel's writer stages the request's messages here, exactly
// as they would have been appended, and at its flush hands the request to the holder, which sends
// it in its own batch. The writer then looks for, and at last sleeps on, the request's word until
// the holder settles it.
//
// Threads: the writer stages and clears; the holder reads the staged messages only between taking
// the request from the bridge's queue (under the queue's lock, after the writer put it there) and
// settling it; settling is the holder's last touch, so the writer may stage its next request as
// soon as it sees the outcome.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "jutl/FutexWord.h"

class CS_BridgeChannel;

class CS_BridgeQueuedRequest {
public:
    // A staged request holds at most this many bytes; a larger one takes the outbound lock.
    static constexpr int StagingLimit = 32768;

    enum class Outcome : std::uint32_t {
        Waiting,
        Sent,             // the final batch that carried the request has gone out
        Failed,           // the batch that carried it failed; nothing of it reached the peer
        FailedAfterPart,  // the batch failed after an earlier batch had taken part of it out
        YourTurn,         // handed back: its writer takes the outbound lock and sends it itself
    };

    explicit CS_BridgeQueuedRequest(CS_BridgeChannel& channel) : m_channel(channel) {}
    CS_BridgeQueuedRequest(CS_BridgeQueuedRequest const&) = delete;
    CS_BridgeQueuedRequest& operator=(CS_BridgeQueuedRequest const&) = delete;

    // ---- the writer ----

    bool isStaged() const { return !m_lengths.empty(); }
    // Whether the calling thread staged what the request holds (any thread may ask).
    bool isStagedByThisThread() const { return m_writer.load() == std::this_thread::get_id(); }
    // Adds one message (none for length 0); false, staging nothing, when the request would grow
    // past StagingLimit.
    bool stage(unsigned char const* bytes, int length);
    void clear();
    // The request is about to be queued with the data type it travels with.
    void prepare(int dataType);
    // Looks for the outcome up to spins times without sleeping; Waiting when it has not come.
    Outcome lookFor(int spins);
    // Sleeps until the request is settled or until the monotonic deadline (nullptr: no limit).
    // Waiting when the deadline passed first.
    Outcome wait(timespec const* deadline);
    // The failure code of a failed outcome.
    unsigned int failureCode() const { return m_failureCode; }

    // ---- the holder ----

    CS_BridgeChannel& channel() const { return m_channel; }
    int dataType() const { return m_dataType; }
    std::thread::id writer() const { return m_writer.load(); }
    // Calls visit(bytes, length) for each staged message in order.
    template <typename Visit>
    void forEachMessage(Visit&& visit) const
    {
        unsigned char const* at = m_bytes.data();
        for (int length : m_lengths) {
            visit(at, length);
            at += length;
        }
    }
    // Publishes the outcome and wakes the writer when it sleeps; the request must not be
    // touched afterwards (its writer may already be gone).
    void settle(Outcome outcome, unsigned int failureCode = 0);

    // The link of the bridge's queue: written under the queue's lock, read by the holder once it
    // has taken the requests out of the queue (until it settles the request).
    CS_BridgeQueuedRequest* queueNext = nullptr;

private:
    CS_BridgeChannel& m_channel;
    std::vector<unsigned char> m_bytes;
    std::vector<int> m_lengths;
    int m_dataType = 0;
    // The thread that staged the messages; none while nothing is staged.
    std::atomic<std::thread::id> m_writer{std::thread::id()};
    unsigned int m_failureCode = 0;
    // The outcome, or Waiting, or Asleep: still waiting, and the writer sleeps on the word, so
    // that the holder makes the wake-up call only then.
    static constexpr std::uint32_t Asleep = 0xffffffff;
    corvane::FutexWord m_outcome{static_cast<std::uint32_t>(Outcome::Waiting)};
};
