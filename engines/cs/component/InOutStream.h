#pragma once
// An in-process pipe: an input stream and an output stream over one byte ring, so that one
// thread writes what another reads. Reads wait for data and writes for space as the ring's
// ends do.

#include "Streams/CircularByteArrayInputStream.h"
#include "Streams/CircularByteArrayOutputStream.h"
#include "Streams/tagBUFFERINFO.h"
#include "jutl/Mutex.h"
#include "jutl/Signal.h"

#include <array>

class InOutStream : public InputStream, public OutputStream {
public:
    InOutStream();
    ~InOutStream() override;

    unsigned char read() override;
    int read(unsigned char* b, int n) override;
    int read(unsigned char* b, int off, int n) override;

    void write(unsigned char b) override;
    void write(unsigned char const* b, int n) override;
    void write(unsigned char const* b, int off, int n) override;

    // The input stream's close, which does nothing: the pipe stays usable.
    void close() override;

private:
    static constexpr int kRingSize = 12048;

    CircularByteArrayInputStream m_in;
    CircularByteArrayOutputStream m_out;
    Mutex m_mutex;
    Signal m_space;
    Signal m_data;
    std::array<unsigned char, kRingSize> m_storage;
    tagBUFFERINFO m_ring;
};
