/*
 * Hands writes to the TLS session, and trades one copy of gathered pieces for a single session
 * write where their lengths allow it.
 */
#include "cs/connection/SSLOutputStream.h"

#include "cs/component/CS_Exception.h"
#include "cs/connection/SSLSessionIO.h"
#include "cs/runtime/CS_MessageCodes.h"

#include <cstring>
#include <limits>
#include <vector>

namespace corvane {

void SSLOutputStream::write(unsigned char const* b, int off, int n)
{
    if (m_session == nullptr)
        throw CS_Exception(msg::MissingObject);
    m_session->write(b, off, n);
}

void SSLOutputStream::writeGathered(GatherPiece const* pieces, int count)
{
    std::size_t total = 0;
    int filled = 0;
    bool valid = true;
    for (int i = 0; i < count; ++i) {
        // Stays false after the first negative length or null piece with bytes to send; a negative
        // length is not added to total either.
        valid = valid && pieces[i].length >= 0 && (pieces[i].bytes != nullptr || pieces[i].length == 0);
        if (pieces[i].length > 0) {
            total += static_cast<std::size_t>(pieces[i].length);
            ++filled;
        }
    }
    // One piece needs no joining; an invalid one is refused as its own write refuses it.
    if (filled <= 1 || !valid || total > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        OutputStream::writeGathered(pieces, count);
        return;
    }
    // Pieces of 5, 0 and 300 bytes give filled 2 and total 305: the copies land at 0 and 5, and
    // total fits the int that write takes.
    std::vector<unsigned char> joined(total);
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        if (pieces[i].length > 0) {
            std::memcpy(joined.data() + at, pieces[i].bytes, static_cast<std::size_t>(pieces[i].length));
            at += static_cast<std::size_t>(pieces[i].length);
        }
    }
    write(joined.data(), 0, static_cast<int>(total));
}

} // namespace corvane
