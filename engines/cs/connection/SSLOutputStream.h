#pragma once
// The output stream of a TLS endpoint: every write goes out as TLS records at once.

#include "Streams/OutputStream.h"

namespace corvane {

class SSLSessionIO;

class SSLOutputStream : public OutputStream {
public:
    explicit SSLOutputStream(SSLSessionIO* session) : m_session(session) {}

    void write(unsigned char b) override { write(&b, 0, 1); }
    void write(unsigned char const* b, int n) override { write(b, 0, n); }
    // The session's write; CS_Exception MissingObject without session.
    void write(unsigned char const* b, int off, int n) override;
    // The pieces joined into one write, so that they fill whole records instead of each making
    // records of its own.
    void writeGathered(GatherPiece const* pieces, int count) override;
    void close() override {}

private:
    SSLSessionIO* m_session;
};

} // namespace corvane
