#pragma once
// Output stream that forwards every operation to a stream under it, which it does not own.
// close() closes the stream under it without flushing: a subclass that holds bytes must be
// flushed by its user first.

#include "Streams/OutputStream.h"

class FilterOutputStream : public OutputStream {
public:
    explicit FilterOutputStream(OutputStream* out) : m_out(out) {}

    void write(unsigned char b) override;
    // Through this object's own write(b, 0, n), so that a subclass's block write is used.
    void write(const unsigned char* b, int n) override;
    void write(const unsigned char* b, int off, int n) override;
    void flush() override;
    void close() override;

protected:
    OutputStream* m_out;
};
