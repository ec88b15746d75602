#pragma once
// Input stream over a caller's byte array, which it does not own. At the end read() delivers
// 0xFF and the block read returns -1.

#include "Streams/InputStream.h"

class ByteArrayInputStream : public InputStream {
public:
    // The n bytes from buf[0].
    ByteArrayInputStream(unsigned char* buf, int n);
    // The bytes from buf[pos] up to (not including) buf[end]; end is an index, not a length.
    ByteArrayInputStream(unsigned char* buf, int pos, int end);

    using InputStream::read;
    unsigned char read() override;
    int read(unsigned char* b, int off, int n) override;
    int skip(int n) override;
    int available() override;
    // The argument is the position that reset() returns to, not a read limit.
    void mark(int position) override;
    void reset() override;
    bool markSupported() override;

private:
    unsigned char* m_buf;
    int m_pos;
    int m_mark;
    int m_end;
};
