#pragma once
// The floor of the bridge's round trip: bare TCP ping-pong in which each side passes every
// message from the thread that reads the socket to another thread, as the bridge does in duplex
// mode, with the signal the bridge's reply wait sleeps on. The caller's reading thread hands the
// reply to the caller, which waits for it as a bridge reply wait does; the answering side's
// reading thread hands the request to a dispatcher thread, which sends the reply. Four sleeps
// per round trip (the two reading threads on their sockets, the caller and the dispatcher on
// their signals), against the bare ping-pong's two.

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/support/SocketPair.h"
#include "jutl/Signal.h"

class FloorPeer {
public:
    // size: the bytes of every request and reply; bound: the longest wait for a reply, in ms.
    FloorPeer(size_t size, unsigned int bound)
        : m_size(size), m_bound(bound), m_reply(size), m_request(size), m_callerReader([this] { readReplies(); }),
          m_answerReader([this] { readRequests(); }), m_dispatcher([this] { dispatch(); })
    {
    }
    ~FloorPeer()
    {
        m_stopping = true;
        m_sockets.shutDown();
        m_requestArrived.set();
        m_replyArrived.set();
        m_callerReader.join();
        m_answerReader.join();
        m_dispatcher.join();
    }
    FloorPeer(FloorPeer const&) = delete;
    FloorPeer& operator=(FloorPeer const&) = delete;

    // One round trip: bytes go out and the reply comes back into them. False when no reply came.
    bool echo(std::vector<unsigned char>& bytes)
    {
        m_replyArrived.reset();
        SocketPair::writeAll(m_sockets.a, bytes.data(), m_size);
        if (m_replyArrived.wait(m_bound) != 0 || m_stopping)
            return false;
        std::memcpy(bytes.data(), m_reply.data(), m_size);
        return true;
    }

    // Both ends' sockets.
    std::vector<int> sockets() const { return {m_sockets.a, m_sockets.b}; }

private:
    // The next message from socket s, which the reading thread's own buffer receives and the
    // hand-over copies out, as the bridge's reading thread copies into a channel's ring.
    static void handOver(int s, std::vector<unsigned char>& received, std::vector<unsigned char>& handed, Signal& told,
                         std::atomic<bool> const& stopping)
    {
        while (!stopping && SocketPair::readAll(s, received.data(), received.size())) {
            std::memcpy(handed.data(), received.data(), received.size());
            told.set();
        }
    }
    void readReplies()
    {
        std::vector<unsigned char> received(m_size);
        handOver(m_sockets.a, received, m_reply, m_replyArrived, m_stopping);
    }
    void readRequests()
    {
        std::vector<unsigned char> received(m_size);
        handOver(m_sockets.b, received, m_request, m_requestArrived, m_stopping);
    }
    void dispatch()
    {
        std::vector<unsigned char> reply(m_size);
        for (;;) {
            m_requestArrived.wait();
            m_requestArrived.reset();
            if (m_stopping)
                return;
            std::memcpy(reply.data(), m_request.data(), m_size);
            SocketPair::writeAll(m_sockets.b, reply.data(), m_size);
        }
    }

    size_t const m_size;
    unsigned int const m_bound;
    SocketPair m_sockets;
    std::atomic<bool> m_stopping{false};
    Signal m_replyArrived;
    Signal m_requestArrived;
    std::vector<unsigned char> m_reply;    // the caller's reading thread's hand-over
    std::vector<unsigned char> m_request;  // the answering reading thread's hand-over
    std::thread m_callerReader;
    std::thread m_answerReader;
    std::thread m_dispatcher;
};
