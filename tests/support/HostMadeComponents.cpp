/*
 * Lets tree b create components through a class factory whose counterparts live in tree a, and
 * gives each pair two joined memory channels. Messages between the trees are handled only when a
 * test-side channel is served, so make and release call serve at the points where the other side
 * has to catch up. The constructor registers both classes with the component server, and the
 * destructor releases what is left before it unregisters them.
 */
#include "tests/support/HostMadeComponents.h"

#include <gtest/gtest.h>

#include "cs/component/CS_ClassFactory.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_InstantiatorOf.h"

HostMadeComponents::HostMadeComponents(TwoTrees& trees, wchar_t const* clientClass, CS_Class* clientInstantiator,
                                       wchar_t const* hostClass, CS_Version const& hostVersion)
    : m_trees(trees), m_clientClass(clientClass), m_hostClass(hostClass),
      m_hostInstantiator(std::make_unique<CS_InstantiatorOf<CS_Component>>(hostVersion))
{
    // A component server must already be running: the pointer is used unchecked here, unlike in
    // the destructor.
    CS_ComponentServer* server = CS_ComponentServer::getServer();
    EXPECT_TRUE(server->registerClass(clientClass, clientInstantiator));
    EXPECT_TRUE(server->registerClass(hostClass, m_hostInstantiator.get()));
    // Tells tree b which versions its peer has of the base class and of the client class.
    m_trees.b.setPeerVersions(
        {{CS_Component::m_className, CS_Version(4, 0, 3, 0)}, {clientClass, clientInstantiator->getVersion()}});
}

HostMadeComponents::~HostMadeComponents()
{
    // The client's twins go first: their class may go with the test right after this object.
    for (auto& twin : m_twins) {
        // The client's component is looked up by the host's id, so it has to be found and released
        // while the host pointer is still set.
        if (CS_RCPtr<CS_Component*> client = clientTwin(*twin))
            client->release();
        // Null for a twin that went through release, or whose creation did not finish.
        if (twin->host)
            twin->host->release();
        twin->ours->release();
        twin->theirs->release();
    }
    m_twins.clear();
    // The server may have been shut down during the test; then there is nothing to unregister
    // from.
    if (CS_ComponentServer* server = CS_ComponentServer::getServer()) {
        server->unregisterClass(m_hostClass, nullptr);
        server->unregisterClass(m_clientClass, nullptr);
    }
}

HostMadeComponents::Twin& HostMadeComponents::make()
{
    CS_RCPtr<CS_ClassFactory*> factory = m_trees.b.root->getClassFactory(m_hostClass, m_clientClass, true);
    // Lets tree a handle what the factory request sent before an instance is asked for.
    m_trees.a.channel->serve();
    auto twin = std::make_unique<Twin>();
    twin->ours = new MemoryChannel();
    twin->ours->initialize(m_trees.a.owner());
    twin->theirs = new MemoryChannel();
    twin->theirs->initialize(m_trees.b.owner());
    // Whatever is written to one of the two channels can be served from the other.
    MemoryChannel::join(*twin->ours, *twin->theirs);
    // Stored before newInstance, so the destructor releases the channels even if that call throws.
    // The vector holds pointers, so references returned by earlier calls stay valid as it grows.
    m_twins.push_back(std::move(twin));
    Twin& made = *m_twins.back();
    made.host = factory->newInstance(0);
    // Tree a creates its side only while serving; without this, clientTwin could find nothing yet.
    m_trees.a.channel->serve();
    return made;
}

CS_RCPtr<CS_Component*> HostMadeComponents::clientTwin(Twin const& twin) const
{
    CS_RCPtr<CS_Component*> found;
    if (!twin.host)
        return found;
    try {
        // An id unknown to tree a raises an exception, which becomes a null result, so callers can
        // test whether the client's component still exists.
        found = m_trees.a.root->getChild(twin.host->getId());
    } catch (CS_Exception const&) {
        found.reset();  // NoSuchComponent
    }
    return found;
}

void HostMadeComponents::release(Twin& twin)
{
    // The order matters: the host tells its peer over theirs, the client side handles that by
    // serving ours, and only then does the host itself go. twin.host must be set, so a twin can be
    // released only once.
    twin.host->releasePeer(twin.theirs.get());
    twin.ours->serve();
    twin.host->release();
    // Makes the destructor and clientTwin skip this host. The two channels stay until the
    // destructor.
    twin.host.reset();
}
