/*
 * Sends positioned reads and writes as ready-made bytes and judges each reply by comparing it with
 * an earlier good one. The constructor captures the framework's two request headers; requestHead()
 * adds the arguments, and answer() lets the client serve the request. The first transfer of each
 * request and count goes through FileHostPeer first, and only if that succeeds is the reply to the
 * ready-made request stored as the form that later ones must match.
 */
#include "tests/Components_File/support/FileTransferPeer.h"

#include "Components/File/FileReplyWriter.h"
#include "Streams/WireEncoding.h"
#include "cs/component/CS_OutRequest.h"
#include "tests/Components_File/support/FileHostPeer.h"

namespace {

constexpr int ReadAt = 51, WriteAt = 52;

void appendInt(std::vector<unsigned char>& out, int value)
{
    unsigned char bytes[wire::kMaxIntBytes];
    // The encoded length varies with the value, so only the n bytes in use are appended.
    int n = wire::encodeInt(value, bytes);
    out.insert(out.end(), bytes, bytes + n);
}

// As Channel_WriteLong: the high 32 bits first.
void appendLong(std::vector<unsigned char>& out, int64_t value)
{
    // Shifted as unsigned, so that no sign bits come in: 5000000000 gives 1, then 705032704.
    uint64_t bits = static_cast<uint64_t>(value);
    appendInt(out, static_cast<int>(static_cast<uint32_t>(bits >> 32)));
    appendInt(out, static_cast<int>(static_cast<uint32_t>(bits)));
}

// The client's channel drops what it writes past its output buffer while this lives.
class DroppingLargeBlocks {
public:
    explicit DroppingLargeBlocks(MemoryChannel& channel) : m_channel(channel) { m_channel.dropLargeBlocks(true); }
    ~DroppingLargeBlocks() { m_channel.dropLargeBlocks(false); }
    DroppingLargeBlocks(DroppingLargeBlocks const&) = delete;
    DroppingLargeBlocks& operator=(DroppingLargeBlocks const&) = delete;

private:
    MemoryChannel& m_channel;
};

}  // namespace

FileTransferPeer::FileTransferPeer(FileHostPeer& host) : m_host(host)
{
    TwoTrees& trees = m_host.trees;
    // Each request's header, written by the framework and taken back out of the client's inbox.
    for (int requestId : {ReadAt, WriteAt}) {
        // Empties the record first, so that the bytes taken below are this request's alone.
        trees.b.channel->takeSent();
        CS_OutRequest request(m_host.host, requestId);
        request.execute();
        request.release();
        std::vector<unsigned char> header = trees.b.channel->takeSent();
        std::vector<unsigned char> drained(header.size());
        // The bare header must leave the client's inbox, or the client would take it for a request
        // and read the next bytes as its arguments.
        trees.a.channel->readFully(drained.data(), 0, static_cast<int>(drained.size()));
        m_headers[requestId] = std::move(header);
    }
    // Done only after the loop, which needs the sent bytes to be kept.
    trees.a.channel->keepSent(false);
    trees.b.channel->keepSent(false);
}

FileTransferPeer::~FileTransferPeer()
{
    m_host.trees.a.channel->keepSent(true);
    m_host.trees.b.channel->keepSent(true);
}

std::vector<unsigned char> const& FileTransferPeer::requestHead(int requestId, int64_t handle, int64_t offset,
                                                                int count)
{
    // Starts again from the stored header in the same buffer, so the returned reference holds this
    // request only until the next call. at() throws for an id other than the two captured.
    m_head = m_headers.at(requestId);
    appendLong(m_head, handle);
    appendLong(m_head, offset);
    appendInt(m_head, count);
    return m_head;
}

int FileTransferPeer::read(int64_t handle, int64_t offset, int count)
{
    // The first read of a size must return all count bytes; one that ends early at the end of the
    // file gives -1 and stores no form.
    if (m_replyForms.count({ReadAt, count}) == 0) {
        std::vector<unsigned char> back;
        if (!m_host.readInto(handle, offset, count, back) || back.size() != static_cast<size_t>(count))
            return -1;
    }
    std::vector<unsigned char> const& head = requestHead(ReadAt, handle, offset, count);
    m_host.trees.a.channel->deliver(head.data(), head.size());
    return answer(ReadAt, count);
}

int FileTransferPeer::write(int64_t handle, int64_t offset, unsigned char const* data, int count)
{
    // The first write of a size therefore reaches the file twice, with the same data at the same
    // offset.
    if (m_replyForms.count({WriteAt, count}) == 0 && m_host.write(handle, offset, data, count) != count)
        return -1;
    std::vector<unsigned char> const& head = requestHead(WriteAt, handle, offset, count);
    MemoryChannel& client = *m_host.trees.a.channel;
    client.deliver(head.data(), head.size());
    // The data is not copied, so it must stay valid until answer() has served the request.
    client.lend(data, static_cast<size_t>(count));
    return answer(WriteAt, count);
}

int FileTransferPeer::answer(int requestId, int count)
{
    TwoTrees& trees = m_host.trees;
    {
        // Limited to this block, so that dropping ends as soon as the request is served.
        DroppingLargeBlocks dropping(*trees.a.channel);
        trees.a.channel->serve();
    }
    int64_t dropped = trees.a.channel->takeDroppedBytes();
    // A write's reply carries no payload; a read's large one went past the output buffer.
    int64_t payload = requestId == ReadAt && count >= FileReplyWriter::LargeBlock ? count : 0;
    m_reply.resize(static_cast<size_t>(trees.b.channel->available()));
    trees.b.channel->readFully(m_reply.data(), 0, static_cast<int>(m_reply.size()));
    // An existing form is kept; first is true only when this reply has just become the form.
    auto [form, first] = m_replyForms.try_emplace({requestId, count}, m_reply);
    // The dropped bytes must equal the payload, and the rest must match the form byte by byte. A
    // read below LargeBlock has its payload in m_reply, so its data is compared too.
    bool whole = dropped == payload && (first || form->second == m_reply);
    return whole ? count : -1;
}
