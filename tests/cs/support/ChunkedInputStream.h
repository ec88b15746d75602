#pragma once
// Test filter over a real stream (a socket's, usually) that lets each block read deliver at
// most a few bytes, as a slow network does.

#include "Streams/InputStream.h"

class ChunkedInputStream : public InputStream {
public:
    ChunkedInputStream(InputStream* in, int chunk) : m_in(in), m_chunk(chunk) {}

    using InputStream::read;
    unsigned char read() override { return m_in->read(); }
    int read(unsigned char* b, int off, int n) override { return m_in->read(b, off, n < m_chunk ? n : m_chunk); }
    int available() override
    {
        const int count = m_in->available();
        return count < m_chunk ? count : m_chunk;
    }

private:
    InputStream* m_in;
    int m_chunk;
};
