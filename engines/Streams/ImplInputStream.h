#pragma once
// The byte streams of a connected socket: thin forwarders to the socket implementation's
// read and write, created and owned by the implementation.

#include "Streams/IOException.h"
#include "Streams/InputStream.h"
#include "Streams/OutputStream.h"

#include <array>

template <class Impl>
class ImplInputStream : public InputStream {
public:
    explicit ImplInputStream(Impl* impl) : m_impl(impl), m_ended(false) {}
    ImplInputStream(ImplInputStream const&) = delete;
    ImplInputStream& operator=(ImplInputStream const&) = delete;

    // A read that delivers nothing ends the stream: it and every later read raise
    // IOException "End of File". Asking for 0 bytes returns 0 and ends nothing.
    unsigned char read() override
    {
        unsigned char byte = 0;
        readSome(&byte, 0, 1);
        return byte;
    }
    int read(unsigned char* b, int n) override { return read(b, 0, n); }
    int read(unsigned char* b, int off, int n) override
    {
        if (n == 0 && !m_ended)
            return 0;
        return readSome(b, off, n);
    }

    // Reads and discards up to n bytes, 1024 at a time; returns the count skipped.
    int skip(int n) override
    {
        std::array<unsigned char, 1024> scratch;
        int skipped = 0;
        while (skipped < n) {
            int const want = n - skipped < static_cast<int>(scratch.size()) ? n - skipped : static_cast<int>(scratch.size());
            int const got = m_impl->read(scratch.data(), 0, want);
            if (got <= 0)
                break;
            skipped += got;
        }
        return skipped;
    }
    int available() override { return m_impl->available(); }
    void close() override {}

private:
    int readSome(unsigned char* b, int off, int n)
    {
        if (!m_ended) {
            int const got = m_impl->read(b, off, n);
            if (got > 0)
                return got;
            m_ended = true;
        }
        throw IOException("End of File");
    }

    Impl* m_impl;
    bool m_ended;
};

template <class Impl>
class ImplOutputStream : public OutputStream {
public:
    explicit ImplOutputStream(Impl* impl) : m_impl(impl) {}
    ImplOutputStream(ImplOutputStream const&) = delete;
    ImplOutputStream& operator=(ImplOutputStream const&) = delete;

    void write(unsigned char byte) override { m_impl->write(&byte, 0, 1); }
    void write(unsigned char const* b, int n) override { m_impl->write(b, 0, n); }
    void write(unsigned char const* b, int off, int n) override { m_impl->write(b, off, n); }
    void writeGathered(GatherPiece const* pieces, int count) override { m_impl->writeGathered(pieces, count); }
    void flush() override {}
    void close() override {}

private:
    Impl* m_impl;
};
