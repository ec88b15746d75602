// Feeds arbitrary bytes to a bridge as the body of a batch (request 1) from its peer: counts,
// sizes, markers, channel ids and lengths as a hostile peer might send them, read a few bytes at
// a time and, from a cut the input chooses, after a read that would block.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cs/bridge/CS_Bridge.h"
#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "cs/runtime/Exception.h"
#include "tests/cs/support/BridgeFixtures.h"

namespace {

// Delivers its bytes up to a cut, then fails as a read that would block, until it is resumed.
class CutInput : public InputStream {
public:
    CutInput(std::vector<unsigned char> bytes, size_t cut, int chunk) : m_bytes(std::move(bytes)), m_cut(cut), m_chunk(chunk) {}

    void resume() { m_cut = m_bytes.size(); }
    unsigned char read() override
    {
        unsigned char byte = 0xFF;
        read(&byte, 0, 1);
        return byte;
    }
    int read(unsigned char* b, int off, int n) override
    {
        if (m_at >= m_bytes.size())
            return -1;
        if (m_at >= m_cut)
            throw corvane::Exception(corvane::msg::WouldBlock, nullptr);
        int count = std::min({n, m_chunk, static_cast<int>(m_cut - m_at)});
        std::copy_n(m_bytes.begin() + static_cast<long>(m_at), count, b + off);
        m_at += static_cast<size_t>(count);
        return count;
    }
    int available() override { return static_cast<int>(m_bytes.size() - m_at); }

private:
    std::vector<unsigned char> m_bytes;
    size_t m_at = 0;
    size_t m_cut;
    int m_chunk;
};

void route(CS_Bridge& bridge, CS_RCPtr<CS_Channel*> const& channel)
{
    CS_InRequest request(channel, CS_RCPtr<CS_Component*>(&bridge), CS_Bridge::RouteRequests);
    bridge.processRequest(request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool started = CS_ComponentServer::initialize(0, 0);
    if (!started || size < 2)
        return 0;
    DrainingListener listener;
    BridgeSide side = BridgeSide::make(5);
    side.bridge->setRingWaits({10, 10});
    side.root->addListener(7, &listener);
    side.bridge->onSetChannelListener(7, 0, 255);
    for (int id : {7, 9})
        side.bridge->createChannel(id, -1)->selectListener(&listener);

    size_t cut = static_cast<size_t>(data[0]) * (size - 2) / 255;
    CutInput input(std::vector<unsigned char>(data + 2, data + size), cut, 1 + data[1] % 7);
    CS_RCPtr<MemoryChannel*> channel(new MemoryChannel());
    channel->initialize(CS_RCPtr<CS_Component*>(side.root), &input);
    try {
        route(*side.bridge, CS_RCPtr<CS_Channel*>(channel));
    } catch (corvane::Exception&) {
        input.resume();
        route(*side.bridge, CS_RCPtr<CS_Channel*>(channel));
    }
    CS_ProgramMonitor::getDefaultMonitor()->reset();
    channel->release();
    side.teardown();
    return 0;
}
