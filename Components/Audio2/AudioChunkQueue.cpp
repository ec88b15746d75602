/*
 * Carries byte chunks from one thread to another in arrival order. push and finish post a
 * semaphore that wait takes from, while the mutex guards the list, its byte total and the finished
 * flag. A post says only that something happened, so wait and pop look at the guarded state again
 * afterwards. begin has to come before the first push, since a finished queue drops what it is
 * given.
 */
#include "Components/Audio2/AudioChunkQueue.h"

#include <cerrno>

AudioChunkQueue::AudioChunkQueue()
{
    // Unnamed and private to this queue: no other process or instance can reach or remove it.
    sem_init(&m_semaphore, 0, 0);
}

AudioChunkQueue::~AudioChunkQueue()
{
    sem_destroy(&m_semaphore);
}

AudioChunkQueue::Admission AudioChunkQueue::admit(unsigned long length) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_finished)
        return Admission::Finished;
    // The subtraction cannot wrap, as m_bytes never passes the bound, whereas m_bytes + length
    // could overflow. With 8,000,000 bytes queued, 388,608 more are taken and 388,609 are refused.
    return length > MaxQueuedBytes - m_bytes ? Admission::TooMuch : Admission::Queue;
}

void AudioChunkQueue::push(Chunk chunk)
{
    if (!chunk.data)
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Tested again because a finish may come between the caller's admit and this push;
        // returning here frees the chunk and posts nothing.
        if (m_finished || chunk.length > MaxQueuedBytes - m_bytes)
            return;
        m_bytes += chunk.length;
        m_chunks.push_back(std::move(chunk));
    }
    sem_post(&m_semaphore);
}

bool AudioChunkQueue::wait()
{
    while (sem_wait(&m_semaphore) != 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_finished;
}

AudioChunkQueue::Chunk AudioChunkQueue::pop()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_chunks.empty())
        return Chunk();
    Chunk chunk = std::move(m_chunks.front());
    m_chunks.pop_front();
    m_bytes -= chunk.length;
    return chunk;
}

bool AudioChunkQueue::isEmpty() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_chunks.empty();
}

void AudioChunkQueue::finish()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_finished)
            return;
        m_finished = true;
        // Posts made for the chunks dropped here stay in the semaphore until begin drains them.
        m_chunks.clear();
        m_bytes = 0;
    }
    sem_post(&m_semaphore);
}

void AudioChunkQueue::begin()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_finished = false;
    m_chunks.clear();
    m_bytes = 0;
    // The posts of the last decoder's chunks and finish that it did not wait for.
    while (sem_trywait(&m_semaphore) == 0) {
    }
}
