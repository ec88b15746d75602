/*
 * Passes each call to m_out. A single-byte write bypasses the block write, so a transforming
 * subclass must override both.
 */
#include "Streams/FilterOutputStream.h"

void FilterOutputStream::write(unsigned char b)
{
    m_out->write(b);
}

void FilterOutputStream::write(const unsigned char* b, int n)
{
    write(b, 0, n);
}

void FilterOutputStream::write(const unsigned char* b, int off, int n)
{
    m_out->write(b, off, n);
}

void FilterOutputStream::flush()
{
    m_out->flush();
}

void FilterOutputStream::close()
{
    m_out->close();
}
