#pragma once
// The floor of the bridge's round trip for large messages: the floor peer's hand-overs (a
// reading thread on each side, the caller and a dispatcher woken by it) along the route that the
// design itself gives a bridged message, and nothing else:
// - a message leaves in packets of at most 4096 payload bytes, each behind the connection's
//   5-byte packet header (type 1, or 2 for the frame's last; big-endian length), copied once into
//   a batch that goes out in one send;
// - the reading thread receives into a 64 KB buffer, strips the headers while it copies the
//   payload into a 32 KB staging buffer, and delivers each staged run into a 32 KB ring (the
//   stream library's own ring streams, as a bridge channel has them) in pieces of at most 16 KB;
//   the ring's data signal wakes the reader per piece, and the reading thread waits on the
//   space signal when the ring is full;
// - the caller, and on the answering side the dispatcher, read the message out of their ring.
// Every count of sends, receives and wake-ups that this route takes is the design's own.

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Streams/CircularByteArrayInputStream.h"
#include "Streams/CircularByteArrayOutputStream.h"
#include "Streams/IOException.h"
#include "Streams/tagBUFFERINFO.h"
#include "bench/support/SocketPair.h"
#include "jutl/Mutex.h"
#include "jutl/Signal.h"

// Sends a message as the design frames it: packets of at most 4096 payload bytes, one send.
class FramedSender {
public:
    static constexpr size_t PacketPayload = 4096;
    static constexpr size_t HeaderSize = 5;

    void send(int socket, unsigned char const* bytes, size_t n)
    {
        m_batch.clear();
        for (size_t at = 0; at < n || (n == 0 && m_batch.empty());) {
            size_t const length = std::min(PacketPayload, n - at);
            bool const last = at + length == n;
            unsigned char const header[HeaderSize] = {
                static_cast<unsigned char>(last ? 2 : 1), static_cast<unsigned char>(length >> 24),
                static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 8),
                static_cast<unsigned char>(length)};
            m_batch.insert(m_batch.end(), header, header + HeaderSize);
            m_batch.insert(m_batch.end(), bytes + at, bytes + at + length);
            at += length;
        }
        SocketPair::writeAll(socket, m_batch.data(), m_batch.size());
    }

private:
    std::vector<unsigned char> m_batch;
};

// One side's way in: the socket's reading thread and the ring it fills, for messages of one
// size. The owner shuts the socket down and calls stop() before the route is destroyed.
class DesignRoute {
public:
    static constexpr int RingSize = 32768;
    static constexpr size_t StagingSize = 32768;
    static constexpr int PieceSize = 16384;
    static constexpr size_t ReceiveSize = 65536;

    // readWaitMs bounds a read of the ring (0xFFFFFFFF: no bound).
    DesignRoute(int socket, size_t messageSize, unsigned int readWaitMs)
        : m_socket(socket), m_messageSize(messageSize), m_storage(new unsigned char[RingSize]),
          m_ring{0, 0, RingSize, 0, m_storage.get(), 0}, m_input(readWaitMs), m_received(ReceiveSize)
    {
        m_input.init(&m_mutex, &m_space, &m_data, &m_ring);
        m_output.init(&m_mutex, &m_space, &m_data, &m_ring);
        m_reader = std::thread([this] { readSocket(); });
    }
    ~DesignRoute() { m_reader.join(); }
    DesignRoute(DesignRoute const&) = delete;
    DesignRoute& operator=(DesignRoute const&) = delete;

    // The next whole message, out of the ring; false when the ring failed (its wait ended or a
    // side was closed).
    bool receive(unsigned char* bytes)
    {
        try {
            int const n = static_cast<int>(m_messageSize);
            for (int at = 0; at < n;)
                at += m_input.read(bytes, at, n - at);
            return true;
        } catch (IOException const&) {
            return false;
        }
    }

    // Wakes and ends every wait on the ring, for the end of the route.
    void stop()
    {
        m_input.close();
        m_output.close();
    }

private:
    // Until the socket ends or the ring is closed: each message's payload, staged and delivered.
    void readSocket()
    {
        std::vector<unsigned char> staging(StagingSize);
        try {
            for (;;) {
                for (size_t left = m_messageSize; left > 0;) {
                    size_t const run = std::min(left, StagingSize);
                    if (!payload(staging.data(), run))
                        return;
                    for (size_t at = 0; at < run;) {
                        int const piece = static_cast<int>(std::min(run - at, static_cast<size_t>(PieceSize)));
                        m_output.write(staging.data(), static_cast<int>(at), piece);
                        at += static_cast<size_t>(piece);
                    }
                    left -= run;
                }
            }
        } catch (IOException const&) {
            return;  // the ring was closed, or its reader stopped taking bytes
        }
    }

    // The next n payload bytes of the packets on the socket; false when the socket ended.
    bool payload(unsigned char* into, size_t n)
    {
        while (n > 0) {
            if (m_packetLeft == 0) {
                unsigned char header[FramedSender::HeaderSize];
                if (!take(header, sizeof(header)))
                    return false;
                m_packetLeft = static_cast<size_t>(header[1]) << 24 | static_cast<size_t>(header[2]) << 16 |
                               static_cast<size_t>(header[3]) << 8 | header[4];
                continue;
            }
            size_t const k = std::min(n, m_packetLeft);
            if (!take(into, k))
                return false;
            into += k;
            n -= k;
            m_packetLeft -= k;
        }
        return true;
    }

    // n bytes from the receive buffer, refilled from the socket as it runs out.
    bool take(unsigned char* into, size_t n)
    {
        while (n > 0) {
            if (m_at == m_held) {
                ssize_t const got = recv(m_socket, m_received.data(), m_received.size(), 0);
                if (got <= 0)
                    return false;
                m_at = 0;
                m_held = static_cast<size_t>(got);
            }
            size_t const k = std::min(n, m_held - m_at);
            std::memcpy(into, m_received.data() + m_at, k);
            m_at += k;
            into += k;
            n -= k;
        }
        return true;
    }

    int const m_socket;
    size_t const m_messageSize;
    Mutex m_mutex;
    Signal m_space;
    Signal m_data;
    std::unique_ptr<unsigned char[]> m_storage;
    tagBUFFERINFO m_ring;
    CircularByteArrayInputStream m_input;
    CircularByteArrayOutputStream m_output;
    // The reading thread's own.
    std::vector<unsigned char> m_received;
    size_t m_at = 0;
    size_t m_held = 0;
    size_t m_packetLeft = 0;
    std::thread m_reader;
};

class DesignFloorPeer {
public:
    // size: the bytes of every request and reply; bound: the longest wait for a reply, in ms.
    DesignFloorPeer(size_t size, unsigned int bound)
        : m_size(size), m_callerRoute(m_sockets.a, size, bound), m_answerRoute(m_sockets.b, size, 0xFFFFFFFF),
          m_dispatcher([this] { dispatch(); })
    {
    }
    ~DesignFloorPeer()
    {
        m_sockets.shutDown();
        m_callerRoute.stop();
        m_answerRoute.stop();
        m_dispatcher.join();
    }
    DesignFloorPeer(DesignFloorPeer const&) = delete;
    DesignFloorPeer& operator=(DesignFloorPeer const&) = delete;

    // One round trip: bytes go out and the reply comes back into them. False when no reply came.
    bool echo(std::vector<unsigned char>& bytes)
    {
        m_callerSender.send(m_sockets.a, bytes.data(), m_size);
        return m_callerRoute.receive(bytes.data());
    }

    // Both ends' sockets.
    std::vector<int> sockets() const { return {m_sockets.a, m_sockets.b}; }

private:
    void dispatch()
    {
        std::vector<unsigned char> request(m_size);
        FramedSender sender;
        while (m_answerRoute.receive(request.data()))
            sender.send(m_sockets.b, request.data(), m_size);
    }

    size_t const m_size;
    SocketPair m_sockets;
    FramedSender m_callerSender;
    DesignRoute m_callerRoute;
    DesignRoute m_answerRoute;
    std::thread m_dispatcher;
};
