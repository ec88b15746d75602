#include "Streams/StoredBlockSwitch.h"

namespace {

// A stored block's header: three bits, the padding to the byte and the two 16-bit lengths.
constexpr long long BlockHeader = 5;
// zlib stores in blocks of at least its 32 KB window while no flush cuts them short.
constexpr long long StoredBlock = 32768;
// A flush ends the stored block of its bytes and adds the empty one that marks the flush.
constexpr long long PerFlush = 2 * BlockHeader;

} // namespace

void StoredBlockSwitch::took(int n)
{
    if (n <= 0)
        return;
    m_in += n;
    m_unflushed = true;
}

long long StoredBlockSwitch::storedSize() const
{
    return m_in + m_in / StoredBlock * BlockHeader + m_flushes * PerFlush;
}

bool StoredBlockSwitch::storeFromHere()
{
    if (m_unflushed) {
        ++m_flushes;
        m_unflushed = false;
    }
    if (m_storing) {
        if (m_in >= ProbeBytes) {
            m_storing = false;
            startStretch();
        }
    } else if (m_in >= SampleBytes) {
        // Small flushes of anything cost deflate fewer marker bytes than stored blocks: they stay
        // compressed.
        m_storing = m_out * 100 >= storedSize() * (100 - MinimumSavingPercent);
        startStretch();
    }
    return m_storing;
}

void StoredBlockSwitch::startStretch()
{
    m_in = 0;
    m_out = 0;
    m_flushes = 0;
}
