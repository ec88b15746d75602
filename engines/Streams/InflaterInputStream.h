#pragma once
// Input stream that decompresses what it reads from the stream under it (not owned), through
// an Inflater that it owns. Concatenated zlib streams read as one. A read waits for its first
// byte only; after that it takes only what the stream under it already has.

#include "Streams/FilterInputStream.h"
#include "Streams/Inflater.h"

#include <memory>

class InflaterInputStream : public FilterInputStream {
public:
    // A new Inflater() and 4096-byte buffers unless given; an inflater passed in becomes the
    // stream's own.
    explicit InflaterInputStream(InputStream* in);
    InflaterInputStream(InputStream* in, int size);
    InflaterInputStream(InputStream* in, Inflater* inflater);
    InflaterInputStream(InputStream* in, Inflater* inflater, int size);
    ~InflaterInputStream() override;

    using FilterInputStream::read;
    // 0xFF when the block read reports the end.
    unsigned char read() override;
    // The compressed source ending in the middle, or making no progress, raises EOFException
    // "Unexpected end of ZLIB input stream"; corrupt data raises Exception with zlib's text;
    // a stream that asks for a preset dictionary raises Exception "Invalid ZLIB data format".
    int read(unsigned char* b, int off, int n) override;
    int skip(int n) override;
    // Decoded bytes ready plus compressed bytes not yet decoded.
    int available() override;

    // fillOutBuffer(true).
    virtual int fill();
    // Decodes into the output buffer, reading the stream under it as needed; without block
    // it reads only what that stream has available. Returns the bytes decoded.
    virtual int fillOutBuffer(bool block);

private:
    int readInput(bool block);
    // Decodes up to len bytes into b at off, reading the stream under it as fillOutBuffer does.
    int decodeInto(unsigned char* b, int off, int len, bool block);

    std::unique_ptr<Inflater> m_inflater;
    int m_size;
    std::unique_ptr<unsigned char[]> m_inBuf;
    std::unique_ptr<unsigned char[]> m_outBuf;
    int m_outAvailable = 0;
    int m_outPos = 0;
};
