#pragma once
// The waits of a connection's reading thread for local consumers. A delivery of the peer's bytes
// into a local channel whose ring is full waits until that channel's reader has made room, and
// nothing more is read from the connection meanwhile: what the peer sent afterwards (the answer
// to a ping among it) waits unread although the peer is alive. The pinger reads these waits to
// tell such a connection from one whose peer has stopped answering.

#include <atomic>
#include <cstdint>

class CS_LocalConsumerWaits {
public:
    // Where the waits stood at one moment. Two marks tell whether the reading thread waited for
    // a local consumer between them: edges counts the waits begun and the waits ended, so it is
    // odd while a wait runs and changes with every wait. (It wraps at an even number, so the
    // parity holds.) The mark of a connection without waits is the default one.
    struct Mark {
        std::uint32_t edges = 0;

        bool waiting() const { return (edges & 1U) != 0; }
        // Whether the reading thread waits now, or began or ended a wait after earlier was taken.
        bool waitedSince(Mark earlier) const { return waiting() || edges != earlier.edges; }
    };

    CS_LocalConsumerWaits() = default;
    CS_LocalConsumerWaits(CS_LocalConsumerWaits const&) = delete;
    CS_LocalConsumerWaits& operator=(CS_LocalConsumerWaits const&) = delete;

    // From any thread.
    Mark mark() const { return {m_edges.load()}; }

    // Makes waits the calling thread's for the scope: a connection's reading thread holds one
    // for its connection around each pass of its read loop. The waits must outlive the scope.
    class Reading {
    public:
        explicit Reading(CS_LocalConsumerWaits& waits);
        ~Reading();
        Reading(Reading const&) = delete;
        Reading& operator=(Reading const&) = delete;

    private:
        CS_LocalConsumerWaits* m_outer;
    };

    // One wait for a local consumer, from construction to destruction, counted in the waits of
    // the connection that the calling thread reads (inside a Reading); on any other thread, or
    // when counts is false, it counts nothing.
    class Wait {
    public:
        explicit Wait(bool counts);
        ~Wait();
        Wait(Wait const&) = delete;
        Wait& operator=(Wait const&) = delete;

    private:
        CS_LocalConsumerWaits* m_waits;
    };

private:
    // Changed by the thread that reads the connection, read by any thread; a mark is the value
    // alone and orders nothing else.
    std::atomic<std::uint32_t> m_edges{0};
};
