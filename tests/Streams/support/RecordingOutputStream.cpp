/*
 * Appends written bytes to one vector and logs the size of each call in another.
 */
#include "tests/Streams/support/RecordingOutputStream.h"

void RecordingOutputStream::write(unsigned char b)
{
    bytes.push_back(b);
    writes.push_back(1);
}

void RecordingOutputStream::write(const unsigned char* b, int off, int n)
{
    if (n > 0)
        bytes.insert(bytes.end(), b + off, b + off + n);
    // Empty writes are logged too.
    writes.push_back(n);
}
