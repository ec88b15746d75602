// Feeds hostile audio requests to an audio client over the in-memory channel, its decoder
// thread playing into a fake output. The input's first byte chooses the peer's revision and
// the channel's read size; then come requests: an id byte, a two-byte length and that many
// bytes. For id 3 the bytes are the chunk of a well-formed data request (its count written for
// it); any other id, 0x43 for a data request with a count of its own, carries the bytes as the
// request's raw arguments.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Components/Audio2/AudioClientMac.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "tests/Components_Audio2/support/FakeAudioOutput.h"
#include "tests/support/HostRequestRecords.h"
#include "tests/support/TwoTrees.h"

namespace {

constexpr int RawData = 0x43;

unsigned long long noPause()
{
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    FakeAudioOutputs outputs;
    TwoTrees trees;
    trees.a.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)},
                             {AudioClient::m_serverClassName, CS_Version(4, 0, static_cast<short>(data[0] % 3), 0)}});
    trees.a.channel->setChunk(1 + data[0] / 3 % 7);
    CS_RCPtr<AudioClientMac*> client(new AudioClientMac(outputs.maker(), &noPause));
    client->onCreate(trees.a.owner(), 9, AudioClient::m_className, AudioClient::m_serverClassName, nullptr);
    client->initialize();
    auto host = attachComponent<CS_Component>(trees.b.owner(), 9, AudioClient::m_serverClassName);
    forEachHostRecord(data, size, 2, [&](int id, uint8_t const* arguments, size_t length) {
        CS_OutRequest request(CS_RCPtr<CS_Component*>(host), id == RawData ? AudioClient::Data : id);
        if (id == AudioClient::Data)
            request.channel()->writeInt(static_cast<int>(length));
        request.channel()->write(arguments, static_cast<int>(length));
        request.execute();
        request.release();
        serveRecovering(*trees.a.channel);
    });
    trees.a.channel->reconnectChannel();
    client->release();
    client.reset();
    return 0;
}
