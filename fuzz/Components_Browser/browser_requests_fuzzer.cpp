// Feeds hostile plug-in calls to a browser component over the in-memory channel. The input's
// first byte chooses the peer's revision and the channel's read size; then come requests: an id
// byte, a length byte and that many argument bytes. The plug-in directory holds no plug-in, so
// every call that is read whole is answered with the client's own code.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Components/Browser/BrowserComponentClient.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "tests/support/HostRequestRecords.h"
#include "tests/support/TwoTrees.h"

namespace {

wchar_t const* const HostClass = L"Corvane::QVP::BrowserComponentServer";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    BrowserComponentClient::setPluginDirectory("/nonexistent/browser-fuzz");
    TwoTrees trees;
    trees.a.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)},
                             {HostClass, CS_Version(4, 0, static_cast<short>(data[0] % 3), 0)}});
    trees.a.channel->setChunk(1 + data[0] / 3 % 5);
    auto client = attachComponent<BrowserComponentClient>(trees.a.owner(), 7, BrowserComponentClient::m_className,
                                                          HostClass);
    auto host = attachComponent<CS_Component>(trees.b.owner(), 7, HostClass);
    forEachHostRecord(data, size, 1, [&](int id, uint8_t const* arguments, size_t length) {
        sendHostRequest(CS_RCPtr<CS_Component*>(host), id, arguments, length);
        serveRecovering(*trees.a.channel);
    });
    client->release();
    return 0;
}
