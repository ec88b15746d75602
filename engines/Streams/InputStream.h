#pragma once
// Abstract byte source of the stream library. Every input stream of the system implements it;
// a subclass that only implements read() gets working block reads and skips from the defaults.

class InputStream {
public:
    InputStream() = default;
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
    virtual ~InputStream() = default;

    // The next byte. At the end of its data a stream either raises an exception or delivers
    // 0xFF, each in its own documented way; callers use only the byte's 8 bits.
    virtual unsigned char read() = 0;

    // Block reads: up to n bytes stored from b[off]; the count, or -1 at the end of the data.
    // read(b, n) is read(b, 0, n) through the object's own block read. The default block read
    // loops over read(): it stops at a 0xFF byte (taken as the end, not stored) and at an
    // IOException raised after the first byte, which it does not pass on.
    virtual int read(unsigned char* b, int n);
    virtual int read(unsigned char* b, int off, int n);

    // Discards up to n bytes; the count, or -1 when the first read already met the end.
    // The default reads through a bounded scratch buffer and stops at a short read.
    virtual int skip(int n);

    // Bytes that can be read without blocking (0 when unknown).
    virtual int available();
    virtual void close();

    // Mark and reset; without mark support reset() raises IOException "mark/reset not supported".
    virtual void mark(int limit);
    virtual void reset();
    virtual bool markSupported();
};
