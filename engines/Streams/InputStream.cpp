/*
 * Supplies the defaults that let a subclass get by with the single-byte read() alone. The
 * three-argument block read is built on read(), and both the two-argument form and skip go through
 * it, so overriding that one method speeds up all of them.
 */
#include "Streams/InputStream.h"

#include "Streams/IOException.h"

#include <algorithm>

namespace {

constexpr unsigned char kEndByte = 0xFF;
constexpr int kSkipPiece = 4096;

} // namespace

int InputStream::read(unsigned char* b, int n)
{
    return read(b, 0, n);
}

int InputStream::read(unsigned char* b, int off, int n)
{
    // Asking for nothing returns 0 without touching the source, so 0 is not an end signal.
    if (n < 1)
        return 0;
    // An exception from this first read() reaches the caller, as there are no bytes yet to hand
    // over.
    unsigned char c = read();
    if (c == kEndByte)
        return -1;
    b[off] = c;
    int count = 1;
    while (count < n) {
        try {
            c = read();
        } catch (const IOException&) {
            break;
        }
        if (c == kEndByte)
            break;
        b[off + count] = c;
        ++count;
    }
    return count;
}

int InputStream::skip(int n)
{
    unsigned char scratch[kSkipPiece];
    int skipped = 0;
    while (skipped < n) {
        const int piece = std::min(n - skipped, kSkipPiece);
        const int got = read(scratch, piece);
        if (got < 0)
            return skipped == 0 ? -1 : skipped;
        skipped += got;
        // A short read ends the skip. For n = 10000 the pieces are 4096, 4096 and 1808; if the
        // second gives 1000, the result is 5096.
        if (got < piece)
            break;
    }
    return skipped;
}

int InputStream::available()
{
    return 0;
}

void InputStream::close() {}

void InputStream::mark(int) {}

void InputStream::reset()
{
    throw IOException("mark/reset not supported");
}

bool InputStream::markSupported()
{
    return false;
}
