// Feeds hostile clipboard requests to a clipboard component over the in-memory channel. The
// input is a series of requests: an id byte, a length byte and that many argument bytes. The
// pasteboard side is the desktop's, without its threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Components/Clipboard/ClipboardClientMAC.h"
#include "Components/Clipboard/ClipboardComponent.h"
#include "Components/Clipboard/ClipboardGlobals.h"
#include "Components/Clipboard/ClipboardImplFactory.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "tests/support/HostRequestRecords.h"
#include "tests/support/TwoTrees.h"

namespace {

wchar_t const* const HostClass = L"Corvane::QVP::ClipboardServer";

// The desktop's pasteboard side with the start-up thread left out: the in-memory channel
// serves one thread.
class ThreadlessClientMAC : public ClipboardClientMAC {
public:
    void initClient(IGenericClipboard*, bool) override {}
};

std::unique_ptr<IGenericClipboard> makeSide()
{
    return std::make_unique<ThreadlessClientMAC>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    ClipboardImplFactory::setMaker(&makeSide);
    {
        TwoTrees trees;
        trees.a.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)},
                                 {HostClass, CS_Version(4, 0, static_cast<short>(data[0] % 3), 0)}});
        auto client = attachComponent<ClipboardComponent>(trees.a.owner(), 7, ClipboardComponent::m_className, HostClass);
        auto host = attachComponent<CS_Component>(trees.b.owner(), 7, HostClass);
        trees.a.channel->setChunk(1 + data[0] / 3 % 5);
        forEachHostRecord(data, size, 1, [&](int id, uint8_t const* arguments, size_t length) {
            sendHostRequest(CS_RCPtr<CS_Component*>(host), id, arguments, length);
            serveRecovering(*trees.a.channel);
        });
        client->release();
    }
    clipboard::SetPeer(nullptr);
    ClipboardComponent::FreeCurrentClipboardDataBytes();
    ClipboardImplFactory::setMaker(nullptr);
    return 0;
}
