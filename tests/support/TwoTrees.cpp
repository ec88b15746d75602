#include "tests/support/TwoTrees.h"

#include "cs/component/CS_ClassVersionMap.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_ProgramMonitor.h"

CS_RCPtr<CS_Channel*> TestRoot::getChannel(bool)
{
    return isInactive() ? CS_RCPtr<CS_Channel*>() : m_channel;
}

// The channel hears of the hand-back, as a bridge channel does (a MemoryChannel with take-back
// then drops what an unended request wrote).
bool TestRoot::releaseChannel(CS_Channel* channel)
{
    if (channel != nullptr)
        channel->onRelease();
    return true;
}

void TreeSide::setPeerVersions(std::initializer_list<std::pair<wchar_t const*, CS_Version>> versions) const
{
    CS_ClassVersionMap map;
    for (auto const& [name, version] : versions)
        map.add(name, version);
    root->setVersionsOfClassesInPeerProcess(map, CS_Component::ExecuteLocally);
}

TreeSide TwoTrees::makeSide(CS_Version const& peerComponentVersion, int chunk)
{
    TreeSide side;
    side.root = attachComponent<TestRoot>(CS_RCPtr<CS_Component*>(), 0, L"Test::Root");
    side.channel = new MemoryChannel(chunk);
    side.channel->initialize(side.owner());
    side.root->setChannel(CS_RCPtr<CS_Channel*>(side.channel));
    side.setPeerVersions({{CS_Component::m_className, peerComponentVersion}});
    return side;
}

TwoTrees::TwoTrees(CS_Version const& peerComponentVersion, int chunk)
{
    CS_ComponentServer::initialize(0, 0);
    a = makeSide(peerComponentVersion, chunk);
    b = makeSide(peerComponentVersion, chunk);
    MemoryChannel::join(*a.channel, *b.channel);
}

TwoTrees::~TwoTrees()
{
    // The trees go before the server, which deletes the classes that made their components.
    for (TreeSide* side : {&a, &b}) {
        side->root->release();
        side->root->setChannel(CS_RCPtr<CS_Channel*>());
        side->channel->release();
        side->root.reset();
        side->channel.reset();
    }
    CS_ComponentServer::shutdown();
}
