#pragma once
// Test source that hands out its bytes a few at a time, as a network peer does: each block
// read delivers at most `chunk` bytes. At the end the block read returns -1 and read() raises
// IOException "End of File", like the buffered and socket streams.

#include "Streams/InputStream.h"

#include <cstddef>
#include <vector>

class TrickleInputStream : public InputStream {
public:
    explicit TrickleInputStream(std::vector<unsigned char> bytes, int chunk = 1);

    using InputStream::read;
    unsigned char read() override;
    int read(unsigned char* b, int off, int n) override;
    // The bytes of the next chunk, or 0 once reportAvailable(false) has been called.
    int available() override;

    void reportAvailable(bool on) { m_reportAvailable = on; }
    // Adds bytes behind what is left, as if the peer sent more.
    void append(const std::vector<unsigned char>& bytes);

    std::size_t position() const { return m_pos; }
    int blockReads() const { return m_blockReads; }
    int largestRequest() const { return m_largestRequest; }

private:
    std::vector<unsigned char> m_bytes;
    std::size_t m_pos = 0;
    int m_chunk;
    bool m_reportAvailable = true;
    int m_blockReads = 0;
    int m_largestRequest = 0;
};
