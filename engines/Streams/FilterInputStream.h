#pragma once
// Input stream that forwards every operation to a stream under it, which it does not own;
// the base of the streams that transform or add to what they read.

#include "Streams/InputStream.h"

class FilterInputStream : public InputStream {
public:
    explicit FilterInputStream(InputStream* in) : m_in(in) {}

    unsigned char read() override;
    // Through this object's own read(b, 0, n), so that a subclass's block read is used.
    int read(unsigned char* b, int n) override;
    int read(unsigned char* b, int off, int n) override;
    int skip(int n) override;
    int available() override;
    void close() override;
    void mark(int limit) override;
    void reset() override;
    bool markSupported() override;

protected:
    InputStream* m_in;
};
