// Feeds arbitrary bytes to a bridge router as the body of one of the bridge's requests from its
// peer (1 to 5, chosen by the first byte; the second sets how many bytes a read delivers): the
// relay of a batch to a linked router, request 2's id blocks, request 3 naming a buffer, request
// 4's relay target and request 5's duplication. Relay connections are never opened here.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cs/bridge/CS_BridgeRouter.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/MultiChannelRequestDispatcher.h"
#include "cs/connection/ProtocolNegotiator.h"
#include "cs/runtime/Exception.h"
#include "tests/cs/support/BridgeFixtures.h"

namespace {

struct RouterSide {
    CS_RCPtr<ListenerRoot*> root;
    CS_RCPtr<CountingChannel*> channel;
    CS_RCPtr<CS_BridgeRouter*> router;

    explicit RouterSide(int chunk)
    {
        root = attachComponent<ListenerRoot>(CS_RCPtr<CS_Component*>(), 0, L"Fuzz::Root");
        channel = new CountingChannel(chunk);
        channel->initialize(CS_RCPtr<CS_Component*>(root));
        root->setChannel(CS_RCPtr<CS_Channel*>(channel));
        router = attachComponent<CS_BridgeRouter>(CS_RCPtr<CS_Component*>(root), 5, CS_BridgeRouter::m_className,
                                                  CS_Bridge::m_className);
        router->setRingWaits({10, 10});
    }
    ~RouterSide()
    {
        router->release();
        router.reset();
        root->release();
        root->setChannel(CS_RCPtr<CS_Channel*>());
        channel->release();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool started = [] {
        CS_BridgeRouter::setRelayNegotiatorMaker([] { return CS_RCPtr<corvane::ProtocolNegotiator*>(); });
        if (!CS_ComponentServer::initialize(0, 0))
            return false;
        // Dispatcher threads may still serve the last inputs' relayed requests when the process
        // ends: the framework's shutdown stops them before the statics made before it are
        // destroyed, instead of leaving them to run into a half-destroyed process.
        std::atexit([] { CS_ComponentServer::shutdown(); });
        return true;
    }();
    if (!started || size < 2)
        return 0;
    int requestId = 1 + data[0] % 5;
    int chunk = 1 + data[1] % 7;
    DrainingListener listener;
    {
        RouterSide a(chunk);
        RouterSide b(4096);
        a.root->addListener(7, &listener);
        a.router->addListener(b.router);
        b.router->addListener(a.router);
        a.router->createChannel(9, -1)->selectListener(&listener);
        std::vector<unsigned char> request = requestHeader(a.root, a.router, requestId);
        request.insert(request.end(), data + 2, data + size);
        a.channel->deliver(request);
        try {
            while (a.channel->hasInput())
                a.channel->dispatchOne();
        } catch (corvane::Exception&) {
            // A refused request ends the connection; nothing else may escape.
        }
        b.channel->takeSent();
        a.router->removeListener(b.router.get());
        b.router->removeListener(a.router.get());
    }
    // The bridges' dispatcher threads may still serve this input's relayed requests: they end
    // here, so that nothing of the input is in flight when the leak check looks at the heap,
    // and the next input's bridges start their own.
    corvane::MultiChannelRequestDispatcher::stopAll(5000);
    CS_ProgramMonitor::getDefaultMonitor()->reset();
    return 0;
}
