#include "Streams/DeflaterOutputStream.h"

#include "Streams/IOException.h"

#include <algorithm>

namespace {

constexpr int kDefaultSize = 4096;
// zlib needs more than six bytes of room for a sync flush: with less, each call may end in a new
// flush marker that fills the room again, and flush() would never end.
constexpr int kSmallestSize = 7;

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
      m_size(std::max(size, kSmallestSize)),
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
    m_switch.took(n);
}

int DeflaterOutputStream::deflate()
{
    const int n = m_deflater->deflate(m_buf.get(), 0, m_size);
    if (n > 0) {
        m_out->write(m_buf.get(), 0, n);
        m_switch.gave(n);
    }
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
    chooseBlocks();
    m_out->flush();
}

// The flush has left zlib with no input and no output pending (its last call had room to
// spare), so deflateParams changes the level at once and writes nothing: the blocks before this
// point keep the old level, those after it have the new one.
void DeflaterOutputStream::chooseBlocks()
{
    if (m_deflater->finished())
        return;
    const bool wasStoring = m_switch.storing();
    const bool store = m_switch.storeFromHere();
    if (store == wasStoring)
        return;
    if (store)
        m_ownLevel = m_deflater->getLevel();
    m_deflater->setLevel(store ? 0 : m_ownLevel);
    deflate();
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
