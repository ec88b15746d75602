#include "cs/bridge/CS_BridgeChannelInput.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Streams/IOException.h"
#include "Streams/RingAccess.h"

// Why the reader never sleeps in the ring while the overflow holds bytes: the reader takes from
// the overflow only when, under the mutex, it finds the ring empty, and waits in the ring only
// when it found both empty there. An empty overflow takes a delivery only when the ring has no room for it,
// that is while the ring holds bytes, which stay there until this reader takes them: its wait
// in the ring then finds them and does not sleep. Once the overflow holds bytes the reader
// takes them before it waits again. The delivering thread publishes its ring writes before it
// takes the mutex to fill the overflow, so a reader that finds overflow bytes under the mutex
// also sees every ring byte delivered before them, and reads those first.

CS_BridgeChannelInput::CS_BridgeChannelInput(CircularByteArrayInputStream& ring, tagBUFFERINFO& info,
                                             unsigned int writerWaitMs)
    : m_ring(ring), m_info(info), m_writerWaitMs(writerWaitMs)
{
}

int CS_BridgeChannelInput::ringBytes() const
{
    if (m_info.data == nullptr)
        return 0;
    return ring::used(ring::peek(m_info.readPosition), ring::peek(m_info.writePosition), m_info.size);
}

// A delivery that waits for room in the overflow looks again from the start once woken: the
// reader may have taken the overflow's last byte meanwhile and be about to wait in the ring,
// and bytes put behind an empty overflow's ring with room would then wait there unseen.
bool CS_BridgeChannelInput::overflow(unsigned char const* bytes, int n, bool replyWaits)
{
    // The usual delivery goes into the ring without the mutex: only this thread adds to the
    // overflow, so an overflow it finds empty stays empty, and the reader can only make room in
    // the ring meanwhile.
    if (m_overflowed.load(std::memory_order_acquire) == 0 &&
        (!replyWaits || n <= 0 || m_info.data == nullptr ||
         ring::freeSpace(ring::peek(m_info.readPosition), ring::peek(m_info.writePosition), m_info.size) >= n))
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    size_t const count = static_cast<size_t>(std::max(n, 0));
    auto held = [&] { return m_bytes.size() - m_head; };
    auto fits = [&] { return held() + count <= static_cast<size_t>(OverflowLimit); };
    for (;;) {
        if (held() == 0) {
            if (!replyWaits || m_info.data == nullptr || count == 0)
                return false;
            int const room =
                ring::freeSpace(ring::peek(m_info.readPosition), ring::peek(m_info.writePosition), m_info.size);
            if (room >= n)
                return false;
        }
        if (m_closed)
            ring::raiseClosed();
        if (fits())
            break;
        m_writerWaiting = true;
        bool const woken = m_taken.wait_for(lock, std::chrono::milliseconds(m_writerWaitMs), [&] { return m_closed || fits(); });
        m_writerWaiting = false;
        if (!woken)
            throw IOException("Output buffer full timeout.");
    }
    if (m_head > 0 && m_head >= m_bytes.size() / 2) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_head));
        m_head = 0;
    }
    m_bytes.insert(m_bytes.end(), bytes, bytes + count);
    m_overflowed.store(static_cast<int>(held()), std::memory_order_release);
    return true;
}

bool CS_BridgeChannelInput::isWaitingForRoom()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writerWaiting;
}

// With the lock held. The ring is looked at again under the lock: a reader that found it empty
// before a delivery put bytes into it and the next ones into the overflow would otherwise take
// the second before the first.
bool CS_BridgeChannelInput::overflowFirst() const
{
    return m_head < m_bytes.size() && ringBytes() == 0;
}

// The copy is made under the mutex: a delivery that fills the overflow meanwhile may move its
// storage. A skip passes no b.
int CS_BridgeChannelInput::takeOverflow(unsigned char* b, int n)
{
    size_t const count = std::min(static_cast<size_t>(n), m_bytes.size() - m_head);
    if (b != nullptr)
        std::memcpy(b, m_bytes.data() + m_head, count);
    m_head += count;
    m_overflowed.store(static_cast<int>(m_bytes.size() - m_head), std::memory_order_release);
    if (m_head == m_bytes.size()) {
        // The storage of an overflow as large as a 64 KB reply needs is kept for the next one;
        // that of a larger one goes back.
        if (m_bytes.capacity() > static_cast<size_t>(KeptCapacity))
            std::vector<unsigned char>().swap(m_bytes);
        m_bytes.clear();
        m_head = 0;
    }
    if (m_writerWaiting)
        m_taken.notify_one();
    return static_cast<int>(count);
}

unsigned char CS_BridgeChannelInput::read()
{
    if (ringBytes() == 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        unsigned char b = 0;
        if (overflowFirst() && takeOverflow(&b, 1) == 1)
            return b;
    }
    return m_ring.read();
}

int CS_BridgeChannelInput::read(unsigned char* b, int off, int n)
{
    if (n >= 0 && b != nullptr && ringBytes() == 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (overflowFirst())
            return n == 0 ? 0 : takeOverflow(b + off, n);
    }
    return m_ring.read(b, off, n);
}

int CS_BridgeChannelInput::skip(int n)
{
    if (n > 0 && ringBytes() == 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (overflowFirst())
            return takeOverflow(nullptr, n);
    }
    return m_ring.skip(n);
}

int CS_BridgeChannelInput::available()
{
    int const over = overflowBytes();
    if (over > 0)
        return ringBytes() + over;
    return m_ring.available();
}

// Read without the mutex: a count that a delivery or a read changes at this moment is as good as
// the one just before or after it, as for the ring's own count.
int CS_BridgeChannelInput::overflowBytes()
{
    return m_overflowed.load(std::memory_order_acquire);
}

void CS_BridgeChannelInput::close()
{
    m_ring.close();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_taken.notify_all();
}
