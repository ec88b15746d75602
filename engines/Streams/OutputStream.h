#pragma once
// Abstract byte sink of the stream library. Every output stream of the system implements it;
// a subclass that only implements write(unsigned char) gets working block writes.

// One piece of a gathered write: length bytes at bytes (which may be null when length is 0).
struct GatherPiece {
    const unsigned char* bytes;
    int length;
};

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
    // Writes the count pieces in order as one piece where the stream can (a socket sends them
    // with one system call); by default as one block write per piece that holds bytes. The
    // pieces need to stay valid only for the call.
    virtual void writeGathered(const GatherPiece* pieces, int count);
    // Two pieces: first's firstLength bytes, then second's secondLength.
    void writeGathered(const unsigned char* first, int firstLength, const unsigned char* second, int secondLength)
    {
        GatherPiece const pieces[2] = {{first, firstLength}, {second, secondLength}};
        writeGathered(pieces, 2);
    }
    virtual void flush();
    virtual void close();
};
