#pragma once
// Test source that hands out its bytes a few at a time, as a network peer does: each block read
// delivers at most `chunk` bytes. The bytes come from its own queue, which the test fills as the
// peer would send more, or from another stream that it filters (a socket's). At the end of the
// queue a block read returns -1 and read() raises IOException "End of File", like the buffered
// and socket streams.

#include "Streams/InputStream.h"

#include <cstddef>
#include <vector>

class FragmentingInputStream : public InputStream {
public:
    // What available() reports: at most the next chunk, everything that has arrived, or nothing.
    enum class Available { UpToAChunk, Everything, Nothing };

    explicit FragmentingInputStream(std::vector<unsigned char> bytes = {}, int chunk = 1);
    // Filters source (not owned): its reads, cut to chunk bytes.
    FragmentingInputStream(InputStream* source, int chunk);

    using InputStream::read;
    unsigned char read() override;
    int read(unsigned char* b, int off, int n) override;
    int available() override;

    void setAvailable(Available mode) { m_available = mode; }
    void setChunk(int chunk);
    // Adds bytes behind what is queued, as if the peer sent more.
    void append(std::vector<unsigned char> const& bytes);
    void append(unsigned char const* data, size_t n);
    // Queues n bytes uncopied behind what is queued; the caller keeps them unchanged until they
    // are read or more bytes are appended (which copies what is left of them first).
    void lend(unsigned char const* data, size_t n);

    // Bytes queued and not read yet.
    size_t size() const { return m_bytes.size() - m_head + (m_lentEnd - m_lent); }
    // Bytes handed out since the start.
    size_t position() const { return m_position; }
    int blockReads() const { return m_blockReads; }
    int largestRequest() const { return m_largestRequest; }

private:
    // Copies what is left of the lent bytes into the queue.
    void keepLent();
    // Where the next bytes come from: the queue, else the lent bytes; how many are there.
    unsigned char const* next(size_t& count) const;
    // Takes n of those bytes as read.
    void consume(size_t n);

    InputStream* m_source = nullptr;
    // The queued bytes not read yet start at m_head; read space is given back as the queue drains.
    std::vector<unsigned char> m_bytes;
    size_t m_head = 0;
    // Lent bytes not read yet, which follow the queue.
    unsigned char const* m_lent = nullptr;
    unsigned char const* m_lentEnd = nullptr;
    size_t m_position = 0;
    int m_chunk;
    Available m_available = Available::UpToAChunk;
    int m_blockReads = 0;
    int m_largestRequest = 0;
};
