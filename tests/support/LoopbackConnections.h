#pragma once
// Connections over loopback sockets for tests: a protocol negotiator and handler that stand in
// for the real ones (the stream stack of the options, the connection channel, an exchange of the
// two connection ids in place of the handshake, this process's class versions as the peer's,
// framing switched on after it), and a host that
// accepts connections on 127.0.0.1 and runs the accepting side of each.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Streams/BufferedInputStream.h"
#include "Streams/BufferedOutputStream.h"
#include "Streams/InputStream.h"
#include "Streams/ServerSocket.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_ConnectionChannel.h"
#include "cs/connection/ProtocolHandler.h"
#include "cs/connection/ProtocolNegotiator.h"
#include "tests/support/FragmentingInputStream.h"

class TestHandler : public corvane::ProtocolHandler {
public:
    TestHandler(CS_Connection* connection, InputStream* input, OutputStream* output, Options options, int chunk);
    ~TestHandler() override;

    CS_RCPtr<CS_Channel*> getChannel() override { return m_channel; }
    void processData() override;
    // Stream stack, channel, id exchange, framing.
    void initialize(corvane::ProtocolNegotiator* negotiator) override;
    void release() override;
    bool releaseChannel(CS_Channel* channel) override;

    CS_ConnectionChannel* channel() const { return static_cast<CS_ConnectionChannel*>(m_channel.get()); }

private:
    std::unique_ptr<FragmentingInputStream> m_chunked;
    std::unique_ptr<BufferedInputStream> m_bufferedInput;
    std::unique_ptr<BufferedOutputStream> m_bufferedOutput;
    CS_RCPtr<CS_Channel*> m_channel;
};

class TestNegotiator : public corvane::ProtocolNegotiator {
public:
    // chunk: the most bytes one read of the connection's input delivers.
    explicit TestNegotiator(Options options, int chunk = 4096) : ProtocolNegotiator(options), m_chunk(chunk) {}
    TestNegotiator(TestNegotiator const& other) : ProtocolNegotiator(other), m_chunk(other.m_chunk) {}

    ProtocolNegotiator* duplicate() const override { return new TestNegotiator(*this); }
    CS_RCPtr<corvane::ProtocolHandler*> negotiateProtocol(CS_Connection* connection, InputStream* input,
                                                          OutputStream* output, unsigned char*,
                                                          unsigned long*) override;

    // The next calls that throw the would-block failure before negotiating.
    int wouldBlockCalls = 0;
    int negotiations = 0;

private:
    int m_chunk;
};

// Waits until the connection's reading thread, if it had one, has ended entirely.
void waitForReadingThread(CS_RCPtr<CS_ConnectionThread*> const& thread);

// Accepts connections on a free port of a loopback address (127.0.0.1 unless given) and
// authenticates each with its own negotiator; stops by itself when destroyed, destroying what it
// accepted.
class LoopbackHost {
public:
    explicit LoopbackHost(corvane::ProtocolNegotiator::Options options = 0x3a00, int chunk = 4096,
                          char const* address = "127.0.0.1");
    ~LoopbackHost();
    LoopbackHost(LoopbackHost const&) = delete;
    LoopbackHost& operator=(LoopbackHost const&) = delete;

    int port() const { return m_port; }
    // The next connection accepted and authenticated, waiting up to 10 s; empty after that.
    CS_RCPtr<CS_Connection*> next();
    int acceptedCount();
    // Stops accepting: later connects are refused.
    void stopAccepting();

private:
    void run();

    corvane::ProtocolNegotiator::Options m_options;
    int m_chunk;
    std::unique_ptr<ServerSocket> m_server;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<CS_RCPtr<CS_Connection*>> m_ready;
    std::vector<CS_RCPtr<CS_Connection*>> m_all;
    // Threads of accepted connections, waited for at the end: a connection that ends by itself
    // forgets its thread while the thread is still finishing.
    std::vector<CS_RCPtr<CS_ConnectionThread*>> m_threads;
    int m_accepted = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

// Destroys the connection (closing it first) and waits for its reading thread to end.
void destroyAndWait(CS_RCPtr<CS_Connection*>& connection);
