#pragma once
// The reads and writes of a TLS session that the input and output streams over it pass on. The
// endpoint that holds the session makes its two streams, so they reach it through this interface
// rather than through the endpoint's class.

namespace corvane {

class SSLSessionIO {
public:
    // The bytes that can be read without waiting.
    virtual int available() = 0;
    // What one read gives after waiting for data: at least 1 byte, at most n (0 for n = 0).
    virtual int read(unsigned char* b, int off, int n) = 0;
    // Sends all n bytes or throws.
    virtual void write(unsigned char const* b, int off, int n) = 0;

protected:
    ~SSLSessionIO() = default;
};

} // namespace corvane
