// Reads arbitrary bytes as the host's requests to the display component (an id, then its fields;
// batches of requests among them) through DisplayClient::processRequest, after a session start,
// into a headless session of 64 x 48 with its object model, 3 bytes a read. A request whose fields
// end early or do not decode ends with its printed line, and the next id is read after the last
// byte consumed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cs/component/CS_Exception.h"
#include "dc/DCObjectFactory.h"
#include "dc/DisplayClient.h"
#include "dc/EventSession.h"
#include "dc/GlobalData.h"
#include "tests/dc/fakes/DisplayFakes.h"
#include "tests/support/TwoTrees.h"

namespace {

constexpr unsigned int Session = 7;

// The session start that the recorded batches begin with (-11, the session, five zeros: no
// reports), in the wire's one-byte form of small ints.
const std::vector<unsigned char> SessionStart = {0x75, Session, 0, 0, 0, 0, 0};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Each beep request (-35) would otherwise open a real sound device, a slow call that logs on stderr.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The component's lines for invalid ids and failed requests would drown the fuzzer's output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetDCHeadless(true);
    FakeRootWindowAccess shell;
    shell.sessions[Session].screen = DCRect{0, 0, 63, 47};
    {
        TwoTrees trees(CS_Version(4, 0, 3, 0), 3);
        MemoryChannel& channel = *trees.b.channel;
        channel.keepSent(false);
        CS_RCPtr<DisplayClient*> client = attachComponent<DisplayClient>(
            trees.b.owner(), 5, DisplayClient::m_className, DisplayClient::m_peerClassName);
        channel.deliver(SessionStart);
        channel.deliver(std::vector<unsigned char>(data, data + size));
        while (channel.available() > 0) {
            int id = 0;
            try {
                id = channel.readInt();
            } catch (const CS_Exception&) {
                break;
            }
            client->processRequest(id, &channel);
        }
        client->release();
    }
    eventSessionId = 0;
    if (GlobalData::findGlobalData() != nullptr)
        __builtin_trap();  // the component's release leaves no display state behind
    return 0;
}
