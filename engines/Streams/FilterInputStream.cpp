/*
 * Passes each call to m_in, which must be set before use. The single-byte read and skip() go
 * straight there and bypass a subclass's block read, so a subclass that transforms data must
 * override them too.
 */
#include "Streams/FilterInputStream.h"

unsigned char FilterInputStream::read()
{
    return m_in->read();
}

int FilterInputStream::read(unsigned char* b, int n)
{
    return read(b, 0, n);
}

int FilterInputStream::read(unsigned char* b, int off, int n)
{
    return m_in->read(b, off, n);
}

int FilterInputStream::skip(int n)
{
    return m_in->skip(n);
}

int FilterInputStream::available()
{
    return m_in->available();
}

void FilterInputStream::close()
{
    m_in->close();
}

void FilterInputStream::mark(int limit)
{
    m_in->mark(limit);
}

void FilterInputStream::reset()
{
    m_in->reset();
}

bool FilterInputStream::markSupported()
{
    return m_in->markSupported();
}
