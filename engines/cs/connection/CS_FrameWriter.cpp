#include "cs/connection/CS_FrameWriter.h"

#include <algorithm>
#include <cstring>

#include "Streams/OutputStream.h"

namespace {

constexpr int HeaderSize = CS_FrameWriter::HeaderSize;

void encodeHeader(unsigned char* bytes, int type, int payloadLength)
{
    unsigned int const length = static_cast<unsigned int>(payloadLength);
    bytes[0] = static_cast<unsigned char>(type);
    bytes[1] = static_cast<unsigned char>(length >> 24);
    bytes[2] = static_cast<unsigned char>(length >> 16);
    bytes[3] = static_cast<unsigned char>(length >> 8);
    bytes[4] = static_cast<unsigned char>(length);
}

// The pieces of one gathered write: bytes that are ready as they are (a held packet, unframed
// output) and packets, each header in the gather's own storage and each payload where it lies.
// MaxPackets covers a whole bridge batch (64 full packets and its head) with its frame's end.
class PacketGather {
public:
    static constexpr int MaxPackets = 72;

    void addBytes(unsigned char const* bytes, int length)
    {
        if (length <= 0)
            return;
        m_pieces[m_count++] = {bytes, length};
        ++m_rawPieces;
    }
    void addPacket(int type, unsigned char const* payload, int length)
    {
        unsigned char* header = m_headers + m_packets * HeaderSize;
        encodeHeader(header, type, length);
        m_pieces[m_count++] = {header, HeaderSize};
        if (length > 0)
            m_pieces[m_count++] = {payload, length};
        ++m_packets;
    }
    bool full() const { return m_packets == MaxPackets; }
    // Whether the gather is one packet and nothing else.
    bool isOnePacket() const { return m_packets == 1 && m_rawPieces == 0; }
    GatherPiece const& piece(int index) const { return m_pieces[index]; }
    void writeTo(OutputStream& out)
    {
        if (m_count > 0)
            out.writeGathered(m_pieces, m_count);
        m_count = m_packets = m_rawPieces = 0;
    }

private:
    unsigned char m_headers[MaxPackets * HeaderSize];
    GatherPiece m_pieces[2 * MaxPackets + 2];
    int m_count = 0;
    int m_packets = 0;
    int m_rawPieces = 0;
};

}  // namespace

void CS_FrameWriter::write(OutputStream& out, unsigned char const* pending, int pendingLength,
                           unsigned char const* block, int n, bool endsFrame)
{
    pendingLength = std::max(pendingLength, 0);
    n = std::max(n, 0);
    PacketGather gather;
    if (!m_framed) {
        gather.addBytes(pending, pendingLength);
        gather.addBytes(block, n);
        gather.writeTo(out);
        return;
    }
    if (pendingLength == 0 && n == 0 && !endsFrame)
        return;
    // The held packet goes first; it is dropped with this write, whatever its fate.
    gather.addBytes(m_held, m_heldLength);
    m_heldLength = 0;
    if (pendingLength > 0 || (endsFrame && n == 0))
        gather.addPacket(endsFrame && n == 0 ? FrameEnds : FrameContinues, pending, pendingLength);
    for (int done = 0; done < n;) {
        if (gather.full())
            gather.writeTo(out);
        int const chunk = std::min(n - done, PacketLimit);
        gather.addPacket(FrameContinues, block + done, chunk);
        done += chunk;
    }
    if (endsFrame && n > 0) {
        if (gather.full())
            gather.writeTo(out);
        gather.addPacket(FrameEnds, nullptr, 0);
    }
    // A packet that comes alone waits for the next one, so that the two cost one write, and the
    // frame's end still takes it along.
    if (!endsFrame && gather.isOnePacket()) {
        GatherPiece const& payload = gather.piece(1);
        hold(gather.piece(0).bytes, payload.bytes, payload.length);
        return;
    }
    gather.writeTo(out);
}

void CS_FrameWriter::hold(unsigned char const* header, unsigned char const* payload, int length)
{
    std::memcpy(m_held, header, HeaderSize);
    std::memcpy(m_held + HeaderSize, payload, static_cast<size_t>(length));
    m_heldLength = HeaderSize + length;
}
