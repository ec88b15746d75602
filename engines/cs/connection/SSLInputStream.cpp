/*
 * Passes reads on to the TLS session and remembers the first failure other than a time-out, after
 * which no read reaches the session again; skip and the one-byte read go through the
 * three-argument read, so they share that rule.
 */
#include "cs/connection/SSLInputStream.h"

#include "Streams/IOException.h"
#include "cs/component/CS_Exception.h"
#include "cs/connection/SSLSessionIO.h"
#include "cs/runtime/CS_MessageCodes.h"

namespace corvane {

namespace {

constexpr int SkipPiece = 1024;

} // namespace

SSLInputStream::~SSLInputStream()
{
    m_endOfStream = true;
    m_session = nullptr;
}

int SSLInputStream::read(unsigned char* b, int off, int n)
{
    if (m_endOfStream)
        throw CS_Exception(msg::SslEndOfStream);
    if (m_session == nullptr)
        throw CS_Exception(msg::MissingObject);
    if (n == 0)
        return 0;
    try {
        return m_session->read(b, off, n);
    } catch (InterruptedIOException const&) {
        // Caught ahead of IOException so that a receive time-out leaves the stream usable for
        // another try.
        throw;
    } catch (IOException const&) {
        m_endOfStream = true;
        throw;
    }
}

unsigned char SSLInputStream::read()
{
    if (m_endOfStream)
        throw IOException("End of File");
    unsigned char byte = 0;
    read(&byte, 0, 1);
    return byte;
}

int SSLInputStream::skip(int n)
{
    if (n < 1)
        return 0;
    unsigned char scratch[SkipPiece];
    int skipped = 0;
    while (n - skipped > SkipPiece)
        skipped += read(scratch, 0, SkipPiece);
    // Between 1 and 1024 bytes are left here: with full reads, n = 2500 is taken as 1024, 1024 and
    // 452.
    return skipped + read(scratch, 0, n - skipped);
}

int SSLInputStream::available()
{
    if (m_session == nullptr)
        throw CS_Exception(msg::MissingObject);
    return m_session->available();
}

} // namespace corvane
