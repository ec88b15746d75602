/*
 * Joins the two stream ends into one pipe: both get the same mutex, signals and ring, so the bytes
 * written through m_out are the ones m_in reads.
 */
#include "cs/component/InOutStream.h"

InOutStream::InOutStream() : m_storage{}, m_ring{0, 0, kRingSize, 0, m_storage.data(), 0}
{
    m_in.init(&m_mutex, &m_space, &m_data, &m_ring);
    m_out.init(&m_mutex, &m_space, &m_data, &m_ring);
}

InOutStream::~InOutStream() = default;

unsigned char InOutStream::read()
{
    return m_in.read();
}

int InOutStream::read(unsigned char* b, int n)
{
    return m_in.read(b, n);
}

int InOutStream::read(unsigned char* b, int off, int n)
{
    return m_in.read(b, off, n);
}

void InOutStream::write(unsigned char b)
{
    m_out.write(b);
}

void InOutStream::write(unsigned char const* b, int n)
{
    m_out.write(b, n);
}

void InOutStream::write(unsigned char const* b, int off, int n)
{
    m_out.write(b, off, n);
}

void InOutStream::close()
{
    // Neither end is told, so a thread waiting in a read or write is not woken by this.
    InputStream::close();
}
