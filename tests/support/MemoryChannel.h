#pragma once
// A channel kind over byte buffers, for tests and fuzzing: two channels joined as a pair
// deliver what one flushes into the other's inbox, so that two component trees talk in one
// process on one thread. A thread waiting for a reply serves the peer's inbox and then reads
// its own, like a thread that reads its connection itself.

#include <cstdint>
#include <thread>
#include <vector>

#include "cs/component/CS_Channel.h"
#include "tests/support/FragmentingInputStream.h"

// A recursive lock that one release gives up entirely, as the channel kinds' stop operations do.
class ChannelMutex {
public:
    bool lock();
    bool unlockAll();

private:
    std::thread::id m_owner;
    int m_depth = 0;
};

class MemoryChannel : public CS_Channel {
public:
    // Inbox block reads deliver at most chunk bytes.
    explicit MemoryChannel(int chunk = 4096);

    // Joins two channels both ways. Each must also be initialized with its owner.
    static void join(MemoryChannel& a, MemoryChannel& b);
    using CS_Channel::initialize;
    bool initialize(CS_RCPtr<CS_Component*> const& owner);

    // Bytes delivered into this channel's inbox from outside (the fuzzer, handmade requests).
    void deliver(std::vector<unsigned char> const& bytes);
    void deliver(unsigned char const* data, size_t n) { m_inbox.append(data, n); }
    // Bytes into the inbox uncopied: the caller keeps them unchanged until they are read.
    void lend(unsigned char const* data, size_t n) { m_inbox.lend(data, n); }
    // Everything this channel has passed on to its peer since the last call.
    std::vector<unsigned char> takeSent();
    // How many times the channel was flushed since the last call, with or without bytes.
    int takeFlushes();
    void setChunk(int chunk) { m_inbox.setChunk(chunk); }
    // Whether what the channel passes on is also kept for takeSent (the default).
    void keepSent(bool keep) { m_keepSent = keep; }
    // Whether the blocks written past the output buffer (writeLargeByteArray) are dropped
    // instead of passed on, as a peer that only counts a payload's bytes would have them.
    void dropLargeBlocks(bool drop) { m_dropLargeBlocks = drop; }
    // The bytes of the blocks dropped since the last call.
    int64_t takeDroppedBytes();

    // Runs every request waiting in the inbox on this thread; returns how many ran. A failure
    // of a request is thrown on, as it would end a connection.
    int serve();
    // Reads one header and runs the request or hands the reply over.
    void dispatchOne();
    bool hasInput();

    void flush() override;
    void flushOutputBuffer() override;
    void writeLargeByteArray(unsigned char const* data, int n) override;
    bool startWriting(unsigned int ms) override;
    bool stopWriting() override;
    bool startReading(unsigned int ms) override;
    bool stopReading() override;
    bool waitForReply(CS_Component* component, unsigned int ms) override;
    bool waitForReply(CS_OutRequest& request, CS_InRequest& reply, unsigned int ms) override;
    void postReply(CS_InRequest& reply) override;

    int onReleaseCalls() const { return m_onReleaseCalls; }
    // With take-back, a release takes back what was written after the output mark (everything
    // without one), as a bridge channel does with a request that was not ended by a flush.
    void takeBackUnendedRequests(bool takeBack) { m_takeBack = takeBack; }
    // The time-out of the last reply wait on this channel.
    unsigned int lastReplyWait() const { return m_lastReplyWait; }
    void onRelease() override;

private:
    void passOn(unsigned char const* data, int n);

    FragmentingInputStream m_inbox;  // reports everything that has arrived as available
    MemoryChannel* m_peer = nullptr;
    std::vector<unsigned char> m_sent;
    int m_flushes = 0;
    bool m_keepSent = true;
    bool m_dropLargeBlocks = false;
    int64_t m_droppedBytes = 0;
    ChannelMutex m_writeLock;
    ChannelMutex m_readLock;
    CS_InRequest* m_waiter = nullptr;
    int m_onReleaseCalls = 0;
    bool m_takeBack = false;
    unsigned int m_lastReplyWait = 0;
};
