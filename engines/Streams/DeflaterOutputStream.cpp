#include "Streams/DeflaterOutputStream.h"

#include "Streams/IOException.h"

#include <algorithm>

namespace {

constexpr int kDefaultSize = 4096;

} // namespace

DeflaterOutputStream::DeflaterOutputStream(OutputStream* out) : DeflaterOutputStream(out, new Deflater(), kDefaultSize) {}

DeflaterOutputStream::DeflaterOutputStream(OutputStream* out, int size) : DeflaterOutputStream(out, new Deflater(), size) {}

DeflaterOutputStream::DeflaterOutputStream(OutputStream* out, Deflater* deflater)
    : DeflaterOutputStream(out, deflater, kDefaultSize)
{
}

DeflaterOutputStream::DeflaterOutputStream(OutputStream* out, Deflater* deflater, int size)
    : FilterOutputStream(out),
      m_deflater(deflater),
      m_size(std::max(size, 1)),
      m_buf(std::make_unique<unsigned char[]>(static_cast<std::size_t>(m_size)))
{
}

DeflaterOutputStream::~DeflaterOutputStream() = default;

void DeflaterOutputStream::write(unsigned char b)
{
    write(&b, 0, 1);
}

void DeflaterOutputStream::write(const unsigned char* b, int off, int n)
{
    if (m_deflater->finished())
        throw IOException("DeflaterOutputStream::write () write beyond end of stream");
    m_deflater->setInput(b, off, n);
    while (!m_deflater->needsInput())
        deflate();
}

int DeflaterOutputStream::deflate()
{
    const int n = m_deflater->deflate(m_buf.get(), 0, m_size);
    if (n > 0)
        m_out->write(m_buf.get(), 0, n);
    return n;
}

void DeflaterOutputStream::flush()
{
    m_deflater->setFlush(true);
    // A full buffer may leave part of the flush pending inside zlib: go on until it comes
    // back with room to spare.
    while (deflate() == m_size) {
    }
    m_deflater->setFlush(false);
    m_out->flush();
}

void DeflaterOutputStream::finish()
{
    if (m_deflater->finished())
        return;
    m_deflater->finish();
    while (!m_deflater->finished())
        deflate();
}

void DeflaterOutputStream::close()
{
    m_out->close();
}
