#pragma once
// Output stream that gathers small writes into a buffer before writing them to the stream
// under it (not owned). Neither close() nor destruction writes out what is still buffered.

#include "Streams/FilterOutputStream.h"

class BufferedOutputStream : public FilterOutputStream {
public:
    // A buffer of 1500 bytes.
    explicit BufferedOutputStream(OutputStream* out);
    BufferedOutputStream(OutputStream* out, int size);
    ~BufferedOutputStream() override;

    using FilterOutputStream::write;
    using OutputStream::writeGathered;
    void write(unsigned char b) override;
    // A block smaller than the buffer that fits in the room left is buffered; any other goes
    // straight through with what is buffered, in one gathered write.
    void write(const unsigned char* b, int off, int n) override;
    // The pieces as one block of their total length: buffered when that is smaller than the
    // buffer and fits in the room left, otherwise straight through behind what is buffered, in
    // one gathered write.
    void writeGathered(const GatherPiece* pieces, int count) override;
    // Writes out the buffer (even when empty), then flushes the stream under it.
    void flush() override;

    // Writes the buffered bytes to the stream under it, without flushing that stream.
    void flushBuffer();

private:
    unsigned char* m_buf;
    int m_size;
    int m_count;
};
