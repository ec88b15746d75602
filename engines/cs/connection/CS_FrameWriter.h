#pragma once
// The write side of a connection channel's packet framing: the channel's output bytes become
// packets of at most PacketLimit bytes, each behind a header of its type and its big-endian
// length, and the packets that are ready leave together, in one gathered write on the stream
// under the channel (one system call on a socket). A packet that goes on with the frame and
// comes alone is held until the next packet or the frame's end, with which it leaves. Unframed,
// the bytes pass as they are, also in one write. What the stream receives, byte for byte and in
// order, is the same however the packets are gathered.
//
// Used only by the holder of the channel's write lock.

class OutputStream;

class CS_FrameWriter {
public:
    static constexpr int HeaderSize = 5;
    static constexpr int PacketLimit = 4096;
    // Packet types: the frame goes on after the packet; the packet ends the frame.
    static constexpr int FrameContinues = 1;
    static constexpr int FrameEnds = 2;

    CS_FrameWriter() = default;
    CS_FrameWriter(CS_FrameWriter const&) = delete;
    CS_FrameWriter& operator=(CS_FrameWriter const&) = delete;

    bool isFramed() const { return m_framed; }
    // Switched on once; nothing switches it off.
    void startFraming() { m_framed = true; }

    // Writes the pending bytes (the output buffer: a packet of their own when there are any),
    // then the block in packets of PacketLimit bytes, all of them packets that go on with the
    // frame. With endsFrame the frame ends after them: with an empty frame-end packet after a
    // block, or, without a block, with the pending bytes as the frame's last packet (empty when
    // there are none). The pending bytes and the block are read only during the call. Stream
    // failures pass through; what was held is dropped with the write that failed.
    void write(OutputStream& out, unsigned char const* pending, int pendingLength, unsigned char const* block, int n,
               bool endsFrame);
    // Drops a held packet without sending it (the stream is gone).
    void forget() { m_heldLength = 0; }

private:
    void hold(unsigned char const* header, unsigned char const* payload, int length);

    bool m_framed = false;
    // A packet that went on with the frame and came alone: header and payload.
    unsigned char m_held[HeaderSize + PacketLimit] = {};
    int m_heldLength = 0;
};
