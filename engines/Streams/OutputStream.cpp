/*
 * Reduces block and gathered writes to the single-byte write, so overriding the three-argument
 * write speeds up both other forms.
 */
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

void OutputStream::writeGathered(const GatherPiece* pieces, int count)
{
    for (int i = 0; i < count; ++i) {
        // Skipping empty pieces keeps their possibly null pointer out of the block write.
        if (pieces[i].length != 0)
            write(pieces[i].bytes, 0, pieces[i].length);
    }
}

void OutputStream::flush() {}

void OutputStream::close() {}
