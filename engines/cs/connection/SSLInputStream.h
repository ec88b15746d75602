#pragma once
// The input stream of a TLS endpoint: the connection's decrypted bytes.

#include "Streams/InputStream.h"

namespace corvane {

class SSLSessionIO;

class SSLInputStream : public InputStream {
public:
    explicit SSLInputStream(SSLSessionIO* session) : m_session(session) {}
    ~SSLInputStream() override;

    // Returns as soon as the session gives some bytes, so possibly fewer than asked; 0 for
    // n = 0. A failed read ends the stream (a receive time-out excepted): the failure passes on
    // and every later read fails with CS_Exception SslEndOfStream. CS_Exception MissingObject without session.
    int read(unsigned char* b, int off, int n) override;
    int read(unsigned char* b, int n) override { return read(b, 0, n); }
    // IOException "End of File" once the stream has ended.
    unsigned char read() override;
    // Reads and drops up to n bytes in pieces of at most 1024; the count read.
    int skip(int n) override;
    int available() override;
    void close() override {}

private:
    SSLSessionIO* m_session;
    bool m_endOfStream = false;
};

} // namespace corvane
