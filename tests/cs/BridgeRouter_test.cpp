// Bridge routers over memory channels: two sides, each a root with its channel and a router with
// the same id, linked to each other as a relay links them.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cs/bridge/CS_BridgeRouter.h"
#include "cs/bridge/CS_RCBuffer.h"
#include "cs/component/CS_ClassVersionMap.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_Version.h"
#include "tests/cs/support/BridgeFixtures.h"
#include "tests/support/Failures.h"
#include "tests/support/SituationRecorder.h"
#include "tests/support/TwoTrees.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Records the id blocks it is asked to pass on instead of sending them.
class RecordingRouter : public CS_BridgeRouter {
public:
    void setChannelListener(CS_Component*, int listenerId, int idBase, int idCount) override
    {
        blocks.push_back({listenerId, idBase, idCount});
    }
    struct Block {
        int listener, base, count;
        bool operator==(Block const& o) const { return listener == o.listener && base == o.base && count == o.count; }
    };
    std::vector<Block> blocks;
};

// Turns one data type away and leaves the others to the base filter, so a router using it differs
// from the plain ones in that type alone.
class RefusingFilter : public CS_DataFilter {
public:
    explicit RefusingFilter(int refused) : m_refused(refused) {}
    bool isAllowedTransfer(CS_BridgeRouter const* source, CS_BridgeRouter const* target, int dataType) override
    {
        return dataType != m_refused && CS_DataFilter::isAllowedTransfer(source, target, dataType);
    }

private:
    int m_refused;
};

template <class Router = CS_BridgeRouter>
struct RouterSide {
    CS_RCPtr<ListenerRoot*> root;
    CS_RCPtr<CountingChannel*> channel;
    CS_RCPtr<Router*> router;

    // The channel is initialized with the root and set on it before the router is attached under
    // that root. The router's id is 5 on each side made here, so a header built for one side fits
    // its counterpart.
    static RouterSide make(int chunk = 4096)
    {
        RouterSide side;
        side.root = attachComponent<ListenerRoot>(CS_RCPtr<CS_Component*>(), 0, L"Test::Root");
        side.channel = new CountingChannel(chunk);
        side.channel->initialize(CS_RCPtr<CS_Component*>(side.root));
        side.root->setChannel(CS_RCPtr<CS_Channel*>(side.channel));
        side.router = attachComponent<Router>(CS_RCPtr<CS_Component*>(side.root), 5, CS_BridgeRouter::m_className,
                                              CS_Bridge::m_className);
        return side;
    }
    Bytes header(int requestId) const { return requestHeader(root, router, requestId); }
    // Handles one request on the calling thread, so its effects can be checked as soon as this
    // returns. An exception from the handler passes through here; tests that expect one call
    // deliver and dispatchOne themselves.
    void receive(Bytes const& request) const
    {
        channel->deliver(request);
        channel->dispatchOne();
    }
    // Releases the router, then the root, and the channel only once the root has let go of it.
    // Root and channel are used without a null check and end up null, so this may run once for
    // each made side; only the router may already be gone.
    void teardown()
    {
        if (router)
            router->release();
        router.reset();
        root->release();
        root->setChannel(CS_RCPtr<CS_Channel*>());
        channel->release();
        root.reset();
        channel.reset();
    }
};

// Byte i is seed + 13 * i modulo 256: seed 1 gives 1, 14, 27. As 13 is odd, no value comes back
// within 256 bytes, so shifted or lost bytes show up in a comparison.
Bytes filled(size_t n, unsigned char seed)
{
    Bytes out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(seed + i * 13);
    return out;
}

Bytes message(int channel, Bytes const& content)
{
    return wireInt(CS_Bridge::ChannelMarker) + wireInt(channel) + wireInt(static_cast<int>(content.size())) + content;
}

Bytes batchBody(int dataType, int count, Bytes const& payload)
{
    return wireInt(dataType) + wireInt(static_cast<int>(payload.size())) + wireInt(count) + payload;
}

class BridgeRouters : public ::testing::Test {
protected:
    void SetUp() override
    {
        CS_ComponentServer::initialize(0, 0);
        reports = std::make_unique<SituationRecorder::Installed>();
        a = RouterSide<>::make();
        b = RouterSide<>::make();
        ASSERT_TRUE(a.router->addListener(CS_RCPtr<CS_BridgeRouter*>(b.router)));
        ASSERT_TRUE(b.router->addListener(CS_RCPtr<CS_BridgeRouter*>(a.router)));
    }
    void TearDown() override
    {
        a.teardown();
        b.teardown();
        reports.reset();
        CS_ComponentServer::shutdown();
    }

    // The id the next shared buffer gets: ids are handed out in order while few wait for reuse.
    static unsigned int nextBufferId()
    {
        // The probe uses up an id itself: if it gets 40, the next buffer gets 41, and 41 is
        // returned.
        CS_RCBuffer* probe = CS_RCBuffer::create(1);
        unsigned int id = probe->getId();
        probe->removeRef(nullptr);
        return id + 1;
    }

    // Declared ahead of the sides: members are destroyed in reverse order, so the listener
    // outlives channels that still hold its address.
    DrainingListener listener;
    std::unique_ptr<SituationRecorder::Installed> reports;
    RouterSide<> a;
    RouterSide<> b;
};

TEST_F(BridgeRouters, FrameworkRequestsToTheRouterStayWithIt)
{
    struct Case {
        int requestId;
        int dataType;
    };
    // The type does not follow from the id's range: 0x1002 and 0x1003 lie among requests of type 6
    // but have types 3 and 2.
    for (Case c : {Case{0x1000, 6}, Case{0x1004, 6}, Case{0x1005, 6}, Case{0x1006, 6}, Case{0x100F, 6},
                   Case{0x1002, 3}, Case{0x1003, 2}, Case{1, 2}}) {
        EXPECT_EQ(a.router->getDataType(c.requestId), c.dataType) << std::hex << c.requestId;
    }
}

TEST_F(BridgeRouters, BatchesAreRelayedByteForByteWithTheirDataType)
{
    Bytes payload = message(7, filled(300, 1)) + message(9, filled(5000, 2));
    struct Case {
        int dataType;
        Bytes payload;
        int count;
    };
    for (Case const& c : {Case{0x10001, payload, 2}, Case{2, payload, 2}, Case{0x10002, Bytes(), 0}}) {
        SCOPED_TRACE(c.dataType);
        unsigned int before = nextBufferId();
        a.receive(a.header(CS_Bridge::RouteRequests) + batchBody(c.dataType, c.count, c.payload));
        EXPECT_EQ(b.channel->takeSent(), b.header(CS_Bridge::RouteRequests) + batchBody(c.dataType, c.count, c.payload));
        // With before at n, the first probe took n - 1. A relayed payload takes n, the second
        // probe n + 1, and the result is n + 2. Without a payload the second probe takes n and the
        // result is n + 1.
        EXPECT_TRUE(a.channel->takeSent().empty());
        // The relayed buffer is gone again; an empty batch never made one.
        EXPECT_EQ(nextBufferId(), before + (c.payload.empty() ? 1 : 2));
    }
}

TEST_F(BridgeRouters, RouterTrafficAndATerminalRouterAreSplitLocally)
{
    a.router->createChannel(7, -1)->selectListener(&listener);
    Bytes content = filled(40, 3);
    // b is linked and would get a batch of type 0x10001, yet type 0x10005 stays here: it is split
    // and its content lands on channel 7.
    a.receive(a.header(CS_Bridge::RouteRequests) + batchBody(0x10005, 1, message(7, content)));
    EXPECT_EQ(listener.drained(7), content);
    EXPECT_TRUE(b.channel->takeSent().empty());

    // After this call the router is terminal though b is still linked, so even type 0x10001, which
    // the relay test sees passed on, is split locally.
    a.router->onConnect(UTL_String(L""), 491);
    EXPECT_TRUE(a.router->isTerminal());
    a.receive(a.header(CS_Bridge::RouteRequests) + batchBody(0x10001, 1, message(7, content)));
    EXPECT_EQ(listener.drained(7), content + content);
    EXPECT_TRUE(b.channel->takeSent().empty());
}

TEST_F(BridgeRouters, PayloadSizesThatCannotBeABatchAreRefused)
{
    for (int size : {-1, CS_Bridge::BatchPayloadLimit + CS_Bridge::MessageHeaderRoom + 1}) {
        SCOPED_TRACE(size);
        // No payload follows the three ints, so the size has to be refused before payload is read.
        a.channel->deliver(a.header(CS_Bridge::RouteRequests) + wireInt(2) + wireInt(size) + wireInt(1));
        EXPECT_EQ(failureCode([&] { a.channel->dispatchOne(); }), 11121);
        EXPECT_TRUE(b.channel->takeSent().empty());
    }
}

TEST_F(BridgeRouters, FiltersDecideWhichLinkedRoutersGetBatchesAndIdBlocks)
{
    RouterSide<RecordingRouter> c = RouterSide<RecordingRouter>::make();
    RouterSide<RecordingRouter> d = RouterSide<RecordingRouter>::make();
    RouterSide<RecordingRouter> refusing = RouterSide<RecordingRouter>::make();
    RefusingFilter noType2(2);
    // The filter is handed over by address and lives on this stack, so the refusing side must be
    // torn down before the test returns; the loop at the end does that.
    refusing.router->setDataFilter(&noType2);
    for (CS_RCPtr<RecordingRouter*> const& linked : {c.router, d.router, refusing.router})
        a.router->addListener(CS_RCPtr<CS_BridgeRouter*>(linked.get()));
    EXPECT_EQ(a.router->getNumberOfEnabledListeners(), 4);

    // Each call gives b, c and d a block of their own. Count 255 names the ids from base to base +
    // 255, which is 256 ids, so blocks start 256 apart.
    a.router->onSetChannelListener(7, 0x100, 255);
    a.router->onSetChannelListener(8, 0x100, 255);
    // b is a plain router and sent its request 2; the recording routers keep theirs.
    std::vector<int> bases;
    // Two calls and two recording routers make four bases. Those given to b are not in this list,
    // and its place in the key order is not known, so multiples of 256 are checked and not exact
    // values.
    for (RecordingRouter* linked : {c.router.get(), d.router.get()}) {
        for (RecordingRouter::Block const& block : linked->blocks) {
            EXPECT_EQ(block.count, 255);
            bases.push_back(block.base);
        }
    }
    std::sort(bases.begin(), bases.end());
    // Four blocks for b, c and d over two calls, one of them b's: 0, 256, ... in key order.
    EXPECT_EQ(bases.size(), 4u);
    for (int base : bases)
        EXPECT_EQ(base % 256, 0);
    // Id blocks go through the filter as data type 2, the same as the batch below, so one filter
    // stops both.
    EXPECT_TRUE(refusing.router->blocks.empty());
    Bytes relayedRequest2 = b.channel->takeSent();
    EXPECT_FALSE(relayedRequest2.empty());

    Bytes payload = message(7, filled(10, 4));
    a.receive(a.header(CS_Bridge::RouteRequests) + batchBody(2, 1, payload));
    EXPECT_TRUE(refusing.channel->takeSent().empty());
    EXPECT_EQ(c.channel->takeSent(), c.header(CS_Bridge::RouteRequests) + batchBody(2, 1, payload));

    // These sides are local to the test, so TearDown does not reach them. Each is unlinked first,
    // which leaves a with no link to a released router.
    for (RouterSide<RecordingRouter>* side : {&c, &d, &refusing}) {
        a.router->removeListener(side->router.get());
        side->teardown();
    }
}

TEST_F(BridgeRouters, TwoCallsHandOutBlocksZeroTo768ToTwoAllowedRouters)
{
    RouterSide<RecordingRouter> c = RouterSide<RecordingRouter>::make();
    RouterSide<RecordingRouter> d = RouterSide<RecordingRouter>::make();
    a.router->removeListener(b.router.get());
    for (CS_RCPtr<RecordingRouter*> const& linked : {c.router, d.router})
        a.router->addListener(CS_RCPtr<CS_BridgeRouter*>(linked.get()));
    // The first call hands out 0 and 256, the second goes on with 512 and 768: the position is
    // kept between calls, and the 0x100 passed in does not set the start.
    a.router->onSetChannelListener(7, 0x100, 255);
    a.router->onSetChannelListener(7, 0x100, 255);
    // Key order is address order: the first router in it gets 0 and 512.
    RecordingRouter* first = std::min(c.router.get(), d.router.get());
    RecordingRouter* second = std::max(c.router.get(), d.router.get());
    using Block = RecordingRouter::Block;
    EXPECT_EQ(first->blocks, (std::vector<Block>{{7, 0, 255}, {7, 512, 255}}));
    EXPECT_EQ(second->blocks, (std::vector<Block>{{7, 256, 255}, {7, 768, 255}}));
    for (RouterSide<RecordingRouter>* side : {&c, &d}) {
        a.router->removeListener(side->router.get());
        side->teardown();
    }
}

TEST_F(BridgeRouters, TheLastUnlinkDropsTheRoutersOwnPeerVersions)
{
    CS_ClassVersionMap rootVersions;
    rootVersions.add(CS_Bridge::m_className, CS_Version(4, 0, 1, 0));
    // Revision 1 at the root against revision 3 at the router shows which map a lookup was
    // answered from.
    a.root->setVersionsOfClassesInPeerProcess(rootVersions, CS_Component::ExecuteLocally);
    CS_ClassVersionMap own;
    own.add(CS_Bridge::m_className, CS_Version(4, 0, 3, 0));
    a.router->setVersionsOfClassesInPeerProcess(own, CS_Component::ExecuteLocally);
    CS_Version version;
    ASSERT_TRUE(a.router->lookupVersionOfClassInPeerProcess(CS_Bridge::m_className, version));
    EXPECT_EQ(version.getRevisionNumber(), 3);

    EXPECT_FALSE(a.router->removeListener(a.router.get()));
    EXPECT_TRUE(a.router->removeListener(b.router.get()));
    // The lookup still succeeds because it falls back to the root's map once the router's own is
    // gone.
    ASSERT_TRUE(a.router->lookupVersionOfClassInPeerProcess(CS_Bridge::m_className, version));
    EXPECT_EQ(version.getRevisionNumber(), 1);
    EXPECT_FALSE(a.router->removeListener(b.router.get()));
}

TEST_F(BridgeRouters, ReleasingOneOfTwoRoutersThatOwnEachOtherReleasesTheOtherOnce)
{
    // Ownership in both directions forms a cycle: releasing a releases b, and b must not start on
    // a again.
    a.router->setOwnsListeners(true);
    b.router->setOwnsListeners(true);
    Bytes batchStart = b.header(CS_Bridge::RouteRequests) + wireInt(6);
    EXPECT_TRUE(a.router->release());
    // b asked its peer to release, once: one batch of data type 6.
    Bytes sent = b.channel->takeSent();
    ASSERT_GE(sent.size(), batchStart.size());
    EXPECT_TRUE(std::equal(batchStart.begin(), batchStart.end(), sent.begin()));
    // The search starts at the second byte, so it passes over the batch already matched and would
    // find only a further one.
    EXPECT_EQ(std::search(sent.begin() + 1, sent.end(), batchStart.begin(), batchStart.end()), sent.end());
    CS_RCPtr<CS_BridgeRouter*> linked;
    EXPECT_FALSE(b.router->removeListener(&linked));
    EXPECT_TRUE(b.router->isReleasing());
    EXPECT_TRUE(a.channel->takeSent().empty());
    // A second release touches nothing.
    EXPECT_TRUE(a.router->release());
    EXPECT_TRUE(b.channel->takeSent().empty());
}

TEST_F(BridgeRouters, TheLoopbackChannelTakesNothingFromThePeerAndRequestThreeOnlyFromIt)
{
    int loopback = a.router->getLoopbackChannelId();
    // The message names a channel that exists, but it arrives from the peer: it is reported as
    // 11021 and no byte of it reaches the channel.
    a.receive(a.header(CS_Bridge::RouteRequests) + batchBody(0x10005, 1, message(loopback, filled(8, 5))));
    EXPECT_FALSE(reports->recorder().withId(11021).empty());
    EXPECT_EQ(a.router->lookupChannel(loopback)->available(), 0);

    // The buffer really exists, so the request is refused for coming over the peer's channel and
    // not for naming an unknown id.
    CS_RCBuffer* secret = CS_RCBuffer::create(16);
    a.channel->deliver(a.header(CS_Bridge::SendRequests) + wireInt(2) + wireInt(16) + wireInt(1) +
                       wireInt(static_cast<int>(secret->getId())));
    EXPECT_EQ(failureCode([&] { a.channel->dispatchOne(); }), 3022);
    EXPECT_TRUE(a.channel->takeSent().empty());
    // The count drops to 0 at once, which shows that the refused request left no hold on the
    // buffer.
    EXPECT_EQ(secret->removeRef(nullptr), 0);
}

TEST_F(BridgeRouters, AQueuedBatchIsSentFromItsBufferThroughTheLoopbackChannel)
{
    Bytes payload = message(7, filled(6000, 6));
    CS_RCBuffer* buffer = CS_RCBuffer::create(static_cast<unsigned int>(payload.size()));
    std::copy(payload.begin(), payload.end(), buffer->getData());
    // The test keeps its own hold from create until removeRef below, so the buffer can still be
    // asked about after the router has let go.
    a.router->requestReceived(2, static_cast<int>(payload.size()), 1, buffer);
    // The dispatcher serves request 3 and drops the router's hold after sending.
    ASSERT_EQ(buffer->wait(10000), 0u);
    EXPECT_FALSE(buffer->isHeldBy(a.router));
    // Read only after the wait, since the sending happens on the dispatcher's thread.
    EXPECT_EQ(a.channel->takeSent(), a.header(CS_Bridge::RouteRequests) + batchBody(2, 1, payload));
    buffer->removeRef(nullptr);
    // The loopback channel took the shared dispatcher as its listener; without it, the channel is
    // destroyed with the router here and not on the dispatcher's thread.
    EXPECT_NE(a.router->lookupChannel(a.router->getLoopbackChannelId())->selectListener(nullptr), nullptr);
}

TEST_F(BridgeRouters, DuplicatingAnUnknownBridgeFails)
{
    CS_ClassVersionMap mapA;
    CS_ClassVersionMap mapB;
    EXPECT_FALSE(a.router->onDuplicate(77, 100, mapA, mapB));
    EXPECT_TRUE(reports->recorder().hasText(L"Failed to duplicate bridge 77."));
}

// A refused request 5 is answered in the framework's status layout: false, then the error code.
TEST_F(BridgeRouters, RefusedDuplicationIsAnsweredWithItsErrorCode)
{
    // 77 names no bridge, as in the test above; the two closing zeros are the version maps, both
    // empty. The refusal is written as a reply instead of being thrown, so receive can be used.
    a.receive(a.header(CS_Bridge::Duplicate) + wireInt(77) + wireInt(100) + wireInt(0) + wireInt(0));
    EXPECT_EQ(a.channel->takeSent(), a.header(corvane::ReplyRequestId) + Bytes{0x00} + wireInt(11112));
}

// Bridges on two trees joined by memory channels, for duplication: the factory pairing and
// request 5 cross between them on one thread.
class BridgeDuplication : public ::testing::Test {
protected:
    void SetUp() override { CS_ComponentServer::initialize(0, 0); }
    void TearDown() override
    {
        // A test may stop before makeBridges has run, hence the check. The bridges are released
        // before the trees they are attached to.
        for (CS_RCPtr<CS_Bridge*>* bridge : {&near, &far}) {
            if (*bridge)
                (*bridge)->release();
            bridge->reset();
        }
        trees.reset();
        CS_ComponentServer::shutdown();
    }

    // Attaches a plain bridge on tree a and, under the same id 5 on tree b, either a router or
    // another plain bridge. The class near is given for its peer decides whether duplicate has to
    // involve the far side.
    void makeBridges(wchar_t const* peerClass)
    {
        trees = std::make_unique<TwoTrees>();
        for (TreeSide* side : {&trees->a, &trees->b})
            side->setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)},
                                   {CS_Bridge::m_className, CS_Version(4, 0, 3, 0)},
                                   {CS_BridgeRouter::m_className, CS_Version(4, 0, 0, 0)}});
        near = peerClass == CS_BridgeRouter::m_className
                   ? CS_RCPtr<CS_Bridge*>(attachComponent<CS_Bridge>(trees->a.owner(), 5, CS_Bridge::m_className, peerClass).get())
                   : attachComponent<CS_Bridge>(trees->a.owner(), 5, CS_Bridge::m_className, peerClass);
        if (peerClass == CS_BridgeRouter::m_className)
            far = CS_RCPtr<CS_Bridge*>(attachComponent<CS_BridgeRouter>(trees->b.owner(), 5, CS_BridgeRouter::m_className,
                                                                        CS_Bridge::m_className).get());
        else
            far = attachComponent<CS_Bridge>(trees->b.owner(), 5, CS_Bridge::m_className, CS_Bridge::m_className);
    }

    std::unique_ptr<TwoTrees> trees;
    CS_RCPtr<CS_Bridge*> near;
    CS_RCPtr<CS_Bridge*> far;
};

TEST_F(BridgeDuplication, WithAPlainPeerMapBIsLoweredToTheRootsPeerVersions)
{
    makeBridges(CS_Bridge::m_className);
    CS_ClassVersionMap a;
    a.add(L"Test::Relayed", CS_Version(1, 0, 4, 0));
    CS_ClassVersionMap b;
    // Revision 7 lies above the 3 that makeBridges sets for the root's peer, so this entry has to
    // come down. Test::Relayed is not among those peer versions and keeps its 5.
    b.add(CS_Component::m_className, CS_Version(4, 0, 7, 0));
    b.add(L"Test::Relayed", CS_Version(1, 0, 5, 0));
    CS_RCPtr<CS_BridgeRouter*> router = near->duplicate(a, b, 1000);
    ASSERT_TRUE(router);
    // The new router sits beside near under the same owner, not below it.
    EXPECT_TRUE(router->getOwner() == trees->a.owner());
    CS_Version version;
    ASSERT_TRUE(b.lookup(CS_Component::m_className, version));
    EXPECT_EQ(version.getRevisionNumber(), 3) << "lowered to the root's peer";
    ASSERT_TRUE(b.lookup(L"Test::Relayed", version));
    EXPECT_EQ(version.getRevisionNumber(), 5);
    // TearDown releases near and far only, so the test releases the router it got.
    router->release();
}

TEST_F(BridgeDuplication, WithARouterAsPeerRequestFiveDuplicatesItToo)
{
    makeBridges(CS_BridgeRouter::m_className);
    CS_ClassVersionMap a;
    CS_ClassVersionMap b;
    b.add(L"Test::Relayed", CS_Version(1, 0, 5, 0));
    CS_RCPtr<CS_BridgeRouter*> router = near->duplicate(a, b, 1000);
    ASSERT_TRUE(router);
    // The peer router made the twin of the new router and answered with the map.
    EXPECT_TRUE(trees->b.root->getChild(router->getId()));
    CS_Version version;
    ASSERT_TRUE(b.lookup(L"Test::Relayed", version));
    EXPECT_EQ(version.getRevisionNumber(), 5);
    router->release();

    // A peer of revision 2 is not asked.
    trees->a.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)},
                              {CS_Bridge::m_className, CS_Version(4, 0, 2, 0)},
                              {CS_BridgeRouter::m_className, CS_Version(4, 0, 0, 0)}});
    // Only tree a's record of its peer was changed, so the refusal is decided on this side. The
    // call throws and does not fall back to a router without a twin.
    EXPECT_THROW(near->duplicate(a, b, 1000), CS_Exception);
}

}  // namespace
