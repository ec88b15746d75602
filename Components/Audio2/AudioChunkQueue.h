#pragma once
// The chunks of the host's Ogg stream between the request thread, which appends them, and the
// decoder thread, which takes them in arrival order. It holds at most MaxQueuedBytes, and it
// takes chunks only between a begin, when a decoder starts, and the finish, when it ends.

#include <semaphore.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>

class AudioChunkQueue {
public:
    static constexpr unsigned long MaxQueuedBytes = 8ul << 20;

    struct Free {
        void operator()(void* data) const { std::free(data); }
    };
    struct Chunk {
        std::unique_ptr<unsigned char, Free> data;
        unsigned long length = 0;
    };

    enum class Admission {
        Queue,     // a chunk of that length is taken
        TooMuch,   // it would take the queue past its bound
        Finished,  // no decoder runs, or it has ended: chunks are dropped
    };

    // Finished until the first begin.
    AudioChunkQueue();
    ~AudioChunkQueue();
    AudioChunkQueue(AudioChunkQueue const&) = delete;
    AudioChunkQueue& operator=(AudioChunkQueue const&) = delete;

    Admission admit(unsigned long length) const;
    // Appends the chunk (dropped unless admitted) and wakes the decoder.
    void push(Chunk chunk);
    // Waits until a chunk was pushed or the queue finished; false once it has finished.
    bool wait();
    // The first chunk, or an empty one when none is queued.
    Chunk pop();
    bool isEmpty() const;
    // Drops what is queued and takes nothing more; wakes a waiting decoder.
    void finish();
    // Takes chunks again, for a new decoder, from an empty queue. Only while no decoder waits.
    void begin();

private:
    mutable std::mutex m_lock;  // guards the list, the byte count and the finished flag
    std::deque<Chunk> m_chunks;
    unsigned long m_bytes = 0;
    bool m_finished = true;
    sem_t m_semaphore;  // posted once per chunk pushed and once at the finish
};
