/*
 * Sets up both ends of one loopback connection: the router on the side the host accepted, the
 * BatchEnd on the client. They share one id and name each other's class as peer. Teardown releases
 * these two before it destroys the client beneath them.
 */
#include "tests/support/RoutedClient.h"

#include <stdexcept>

#include "cs/bridge/CS_Bridge.h"
#include "tests/support/TwoTrees.h"

RoutedClient::RoutedClient(LoopbackHost& host, wchar_t const* address) : client(CS_Connection::create())
{
    client->connect(address, host.port(), CS_RCPtr<corvane::ProtocolNegotiator*>(new TestNegotiator(0x3a00)));
    accepted = host.next();
    // The destructor does not run when a constructor throws, so the client has to be destroyed
    // here.
    if (!accepted) {
        destroyAndWait(client);
        throw std::runtime_error("the loopback host accepted no connection");
    }
    router = attachComponent<CS_BridgeRouter>(CS_RCPtr<CS_Component*>(accepted), RouterId, CS_BridgeRouter::m_className,
                                              CS_Bridge::m_className);
    end = attachComponent<BatchEnd>(CS_RCPtr<CS_Component*>(client), RouterId, CS_Bridge::m_className,
                                    CS_BridgeRouter::m_className);
}

RoutedClient::~RoutedClient()
{
    close();
}

void RoutedClient::close()
{
    if (router)
        router->release();
    router.reset();
    if (end)
        end->release();
    end.reset();
    destroyAndWait(client);
    accepted.reset();
}
