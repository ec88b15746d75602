// Feeds hostile session requests to a session component over the in-memory channel: the cached
// password (6, 7, 10), the client information with the host's key (8), the client logs without a
// log manager (12, 13), the native-application requests, and ids the framework refuses. The
// input's first byte chooses the peer's revision and the channel's read size; then come requests:
// an id byte (an index into the served ids), a length byte and that many argument bytes.
// Requests that show boxes, start processors or ask the printing system stay out.

#include <cstddef>
#include <cstdint>

#include "clwdll/Session_c.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "fuzz/ScratchHome.h"
#include "tests/support/HostRequestRecords.h"
#include "tests/support/TwoTrees.h"

namespace {

constexpr int ServedIds[] = {6, 7, 8, 10, 12, 13, 14, 19, 20, 3, 4, 11};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    ScratchHome home;  // where the cached password is kept
    TwoTrees trees;
    trees.a.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)},
                             {Session_c::m_peerClassName, CS_Version(4, 0, static_cast<short>(data[0] % 11), 0)}});
    trees.a.channel->setChunk(1 + data[0] / 11 % 5);
    auto session = attachComponent<Session_c>(trees.a.owner(), 9, Session_c::m_className, Session_c::m_peerClassName);
    auto host = attachComponent<CS_Component>(trees.b.owner(), 9, Session_c::m_peerClassName);
    tagSC_ClientConnectInfo info;
    info.commandLine = L"-l";
    session->init(&info, L"fuzzhost", false, true);
    forEachHostRecord(data, size, 1, [&](int record, uint8_t const* arguments, size_t length) {
        const int id = ServedIds[record % (sizeof ServedIds / sizeof ServedIds[0])];
        sendHostRequest(CS_RCPtr<CS_Component*>(host), id, arguments, length);
        serveRecovering(*trees.a.channel);
    });
    session->release();
    return 0;
}
