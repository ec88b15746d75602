#pragma once
// Abstract byte sink of the stream library. Every output stream of the system implements it;
// a subclass that only implements write(unsigned char) gets working block writes.

class OutputStream {
public:
    OutputStream() = default;
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    virtual ~OutputStream() = default;

    virtual void write(unsigned char b) = 0;
    // write(b, n) is write(b, 0, n) through the object's own block write; the default block
    // write sends b[off] .. b[off + n - 1] one byte at a time, nothing when n <= 0.
    virtual void write(const unsigned char* b, int n);
    virtual void write(const unsigned char* b, int off, int n);
    // Writes first's firstLength bytes, then second's secondLength, as one piece where the
    // stream can (a socket sends both with one system call); by default as two block writes.
    virtual void writeGathered(const unsigned char* first, int firstLength, const unsigned char* second,
                               int secondLength);
    virtual void flush();
    virtual void close();
};
