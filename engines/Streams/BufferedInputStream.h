#pragma once
// Input stream that reads the stream under it (not owned) in buffer-sized blocks and supports
// mark and reset. read() at the end raises IOException "End of File"; the block read returns -1.

#include "Streams/FilterInputStream.h"

class BufferedInputStream : public FilterInputStream {
public:
    // A buffer of 1500 bytes.
    explicit BufferedInputStream(InputStream* in);
    BufferedInputStream(InputStream* in, int size);
    ~BufferedInputStream() override;

    using FilterInputStream::read;
    unsigned char read() override;
    // Delivers what is buffered and goes on reading the stream under it only while that
    // stream has bytes available, so that a read never waits once it has something to give.
    // A request of at least the buffer size with nothing buffered and no mark bypasses the
    // buffer.
    int read(unsigned char* b, int off, int n) override;
    int skip(int n) override;
    int available() override;
    // Keeps up to limit bytes after the current position for reset(); reset() without a
    // valid mark raises IOException "Resetting to invalid mark".
    void mark(int limit) override;
    void reset() override;
    bool markSupported() override;

private:
    void fill();

    unsigned char* m_buf;
    int m_size;
    int m_count;
    int m_pos;
    int m_markPos;
    int m_markLimit;
};
