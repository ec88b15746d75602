/*
 * Moves whole strings over streams, looping on reads because one may deliver only part.
 */
#include "SocketTestSupport.h"

#include <stdexcept>

std::string readExactly(InputStream* in, size_t n)
{
    std::string text(n, '\0');
    size_t got = 0;
    while (got < n) {
        int const r = in->read(reinterpret_cast<unsigned char*>(text.data()), static_cast<int>(got),
                               static_cast<int>(n - got));
        // A result of 0 also ends the loop, since a stream without progress would otherwise keep
        // it running forever.
        if (r <= 0)
            throw std::runtime_error("short read");
        got += static_cast<size_t>(r);
    }
    return text;
}

void writeText(OutputStream* out, std::string const& text)
{
    out->write(reinterpret_cast<unsigned char const*>(text.data()), 0, static_cast<int>(text.size()));
}
