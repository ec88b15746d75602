#pragma once
// Test sink that keeps every byte written to it and counts the calls made on it.

#include "Streams/OutputStream.h"

#include <vector>

class RecordingOutputStream : public OutputStream {
public:
    using OutputStream::write;
    void write(unsigned char b) override;
    void write(const unsigned char* b, int off, int n) override;
    void flush() override { ++flushes; }
    void close() override { ++closes; }

    std::vector<unsigned char> bytes;
    // The size of each block write, in order (a one-byte write counts as 1).
    std::vector<int> writes;
    int flushes = 0;
    int closes = 0;
};
