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

    // Bytes queued and not read yet.
    size_t size() const { return m_bytes.size() - m_head; }
    // Bytes handed out since the start.
    size_t position() const { return m_position; }
    int blockReads() const { return m_blockReads; }
    int largestRequest() const { return m_largestRequest; }

private:
    InputStream* m_source = nullptr;
    // The queued bytes not read yet start at m_head; read space is given back as the queue drains.
    std::vector<unsigned char> m_bytes;
    size_t m_head = 0;
    size_t m_position = 0;
    int m_chunk;
    Available m_available = Available::UpToAChunk;
    int m_blockReads = 0;
    int m_largestRequest = 0;
};
