#include "Streams/OutputStream.h"

void OutputStream::write(const unsigned char* b, int n)
{
    write(b, 0, n);
}

void OutputStream::write(const unsigned char* b, int off, int n)
{
    for (int i = 0; i < n; ++i)
        write(b[off + i]);
}

void OutputStream::writeGathered(const unsigned char* first, int firstLength, const unsigned char* second,
                                 int secondLength)
{
    write(first, 0, firstLength);
    write(second, 0, secondLength);
}

void OutputStream::flush() {}

void OutputStream::close() {}
