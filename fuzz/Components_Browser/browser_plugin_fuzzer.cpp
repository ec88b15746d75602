// Feeds hostile plug-in calls to the browser component with a plug-in in place, so that every
// call that is read whole goes through the plug-in and back to the host. The plug-in checks
// what it is handed and answers as the call's first value asks (plugin/FuzzPlugin.cpp). The
// input's first byte chooses the peer's revision and the channel's read size; then come calls:
// the request id (1 or 2, or another by its low bits), the function name, the first and second
// values, the argument count and as many arguments as the input still holds. A text is a length
// byte and that many bytes (Latin-1; length 0 an empty text); numbers are big-endian.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Components/Browser/BrowserComponentClient.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_OutRequest.h"
#include "fuzz/FuzzInput.h"
#include "tests/support/HostRequestRecords.h"
#include "tests/support/TwoTrees.h"

namespace {

wchar_t const* const HostClass = L"Corvane::QVP::BrowserComponentServer";

void writeCall(CS_Channel& channel, FuzzInput& in, int revision)
{
    channel.writeUTF(in.text().c_str());
    channel.writeInt(in.number32());
    const unsigned count = in.byte();
    // Now and then a count the arguments do not fill.
    channel.writeInt(count < 0xF0 ? static_cast<int>(count % 16) : static_cast<int>(0x7FFFFFF0 + count));
    if (revision > 0)
        channel.writeInt(in.number32());
    for (unsigned i = 0; i < count % 16 && in.more(); ++i)
        channel.writeUTF(in.text().c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    BrowserComponentClient::setPluginDirectory(FUZZ_PLUGIN_DIR);
    const int revision = data[0] % 3;
    TwoTrees trees;
    trees.a.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)},
                             {HostClass, CS_Version(4, 0, static_cast<short>(revision), 0)}});
    trees.a.channel->setChunk(1 + data[0] / 3 % 5);
    auto client = attachComponent<BrowserComponentClient>(trees.a.owner(), 7, BrowserComponentClient::m_className,
                                                          HostClass);
    CS_RCPtr<CS_Component*> host(attachComponent<CS_Component>(trees.b.owner(), 7, HostClass));
    FuzzInput in(data + 1, size - 1);
    while (in.more()) {
        const unsigned id = in.byte();
        {
            CS_OutRequest request(host, id % 8 < 6 ? 1 + static_cast<int>(id % 2) : static_cast<int>(id));
            writeCall(*request.channel(), in, revision);
            request.execute();
            request.release();
        }
        serveRecovering(*trees.a.channel);
    }
    client->release();
    return 0;
}
