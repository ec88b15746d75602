/*
 * Tests a plain bridge over a memory channel: the channels it hands out, the listeners that serve
 * them, what release and destruction leave behind, and which peer requests it takes. The fixture
 * starts the component server and builds one side, a root with its channel and the bridge under id
 * 5. Incoming requests are built as wire bytes and dispatched on the test's thread, while outgoing
 * ones are read back and compared byte for byte. A request to a component under the bridge travels
 * inside a batch and is served on a dispatcher's thread, so the test waits for it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cs/bridge/CS_Bridge.h"
#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/MultiChannelRequestDispatcher.h"
#include "cs/component/MultiChannelRequestDispatcherFactory.h"
#include "cs/runtime/Exception.h"
#include "jutl/Signal.h"
#include "jutl/UTL_String.h"
#include "tests/cs/support/BridgeFixtures.h"
#include "tests/support/Failures.h"
#include "tests/support/SituationRecorder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Limit for waiting on the dispatcher's thread, so that a request that never arrives fails the
// test instead of hanging it.
constexpr unsigned int Bound = 10000;

// A component under the bridge that notes the requests it is sent.
class Receiver : public CS_Component {
public:
    void processRequest(CS_InRequest& request) override
    {
        if (request.getRequestId() != Noted)
            return CS_Component::processRequest(request);
        // The argument is read before the request is released, and the signal is set last, so a
        // thread woken by it finds the value already stored.
        value = request.channel()->readInt();
        request.release();
        served.set();
    }

    static constexpr int Noted = 0x40;
    int value = 0;
    Signal served;
};

class BridgeComponent : public ::testing::Test {
protected:
    void SetUp() override
    {
        CS_ComponentServer::initialize(0, 0);
        reports = std::make_unique<SituationRecorder::Installed>();
        side = BridgeSide::make(5);
    }
    void TearDown() override
    {
        side.teardown();
        reports.reset();
        CS_ComponentServer::shutdown();
    }

    // Request 1 carrying one message whose bytes are the request from component on the peer's
    // channel id, as the peer bridge sends it.
    Bytes batchCarrying(int channel, Bytes const& request)
    {
        // The inner size covers the carried request alone; the outer one, written below, covers
        // the whole payload with marker, channel id and inner size.
        Bytes payload = wireInt(CS_Bridge::ChannelMarker) + wireInt(channel) + wireInt(static_cast<int>(request.size())) + request;
        return side.header(side.bridge, CS_Bridge::RouteRequests) + wireInt(2) + wireInt(static_cast<int>(payload.size())) +
               wireInt(1) + payload;
    }

    // A request in the bridge-channel form for component, with one int argument.
    Bytes noted(CS_Component* component, int value)
    {
        return requestHeader(side.bridge, component, Receiver::Noted) + wireInt(value);
    }

    RecordingListener listener;
    std::unique_ptr<SituationRecorder::Installed> reports;
    BridgeSide side;
};

TEST_F(BridgeComponent, IsABuiltInClass)
{
    CS_Class* cls = nullptr;
    ASSERT_TRUE(CS_ComponentServer::getServer()->getClassByName(CS_Bridge::m_className, &cls));
    EXPECT_EQ(cls->getVersion(), CS_Version(4, 0, 3, 0));
    EXPECT_EQ(CS_ComponentServer::getServer()->getBridge(nullptr), static_cast<CS_Bridge*>(side.bridge));
}

TEST_F(BridgeComponent, EveryThreadGetsAChannelOfItsOwn)
{
    CS_RCPtr<CS_Channel*> mine = side.bridge->getChannel(true);
    // Asking twice on one thread gives the same channel. The reference taken in the other thread
    // keeps that thread's channel alive after the join, so two live channels are compared.
    EXPECT_EQ(side.bridge->getChannel(true), mine);
    CS_RCPtr<CS_Channel*> theirs;
    std::thread other([&] { theirs = side.bridge->getChannel(true); });
    other.join();
    ASSERT_TRUE(mine && theirs);
    EXPECT_NE(mine->getId(), theirs->getId());
    unsigned int low = CS_ComponentServer::getServer()->getLowId();
    unsigned int high = CS_ComponentServer::getServer()->getHighId();
    for (CS_Channel* channel : {static_cast<CS_Channel*>(mine), static_cast<CS_Channel*>(theirs)}) {
        EXPECT_GE(static_cast<unsigned int>(channel->getId()), low);
        EXPECT_LE(static_cast<unsigned int>(channel->getId()), high);
    }
}

TEST_F(BridgeComponent, ThreadThatEndsHasItsChannelFlushedAndTakenOutOfService)
{
    // This thread has no channel yet, so there is nothing to detach.
    EXPECT_FALSE(side.bridge->onThreadDetach());
    CS_RCPtr<CS_Channel*> channel = side.bridge->getChannel(true);
    // Nothing flushes this int explicitly: it is still pending when the thread detaches, and
    // detaching sends it.
    channel->writeInt(77);
    EXPECT_TRUE(side.bridge->onThreadDetach());
    Bytes sent = side.channel->takeSent();
    Bytes header = side.header(side.bridge, CS_Bridge::RouteRequests);
    // The marker is spelled out as -41, which pins its value on the wire, while batchCarrying uses
    // the constant. The length is 2 because 77 takes two bytes in this encoding.
    Bytes message = wireInt(-41) + wireInt(channel->getId()) + wireInt(2) + wireInt(77);
    EXPECT_EQ(sent, header + wireInt(0) + wireInt(static_cast<int>(message.size())) + wireInt(1) + message);
    EXPECT_FALSE(side.bridge->lookupChannel(channel->getId()));
    // The old channel is still referenced here, so a new one cannot get its address and compare
    // equal by chance.
    EXPECT_NE(side.bridge->getChannel(true), channel);
}

TEST_F(BridgeComponent, SecondRegistrationUnderTheNameLeavesTheFirstRegistered)
{
    BridgeSide second = BridgeSide::make(6);
    EXPECT_EQ(CS_ComponentServer::getServer()->getBridge(nullptr), static_cast<CS_Bridge*>(side.bridge));
    second.teardown();
    // The unregistered bridge's end does not take the name from the registered one.
    EXPECT_EQ(CS_ComponentServer::getServer()->getBridge(nullptr), static_cast<CS_Bridge*>(side.bridge));
}

TEST_F(BridgeComponent, PeerChannelsShareTheDispatcherFactoryTheBridgeMadeForThem)
{
    CS_RCPtr<CS_BridgeChannel*> first = side.bridge->createChannel(0x20000001, 0);
    CS_RCPtr<CS_BridgeChannel*> second = side.bridge->createChannel(0x20000002, 0);
    // selectListener returns the listener it replaces. Passing null reads the dispatcher and also
    // takes the channel away from it.
    CS_ChannelListener* a = first->selectListener(nullptr);
    CS_ChannelListener* b = second->selectListener(nullptr);
    EXPECT_NE(dynamic_cast<corvane::MultiChannelRequestDispatcher*>(a), nullptr);
    EXPECT_EQ(a, b);
    // The bridge made and owns that factory: a factory of the caller's is refused now.
    corvane::MultiChannelRequestDispatcherFactory mine;
    EXPECT_FALSE(side.bridge->setChannelListenerFactory(&mine));
}

TEST_F(BridgeComponent, ListenerFactoryIsInstalledOnce)
{
    corvane::MultiChannelRequestDispatcherFactory first;
    corvane::MultiChannelRequestDispatcherFactory second;
    EXPECT_TRUE(side.bridge->setChannelListenerFactory(&first));
    EXPECT_FALSE(side.bridge->setChannelListenerFactory(&second));
    // Null clears the slot, and only then is another factory taken.
    EXPECT_TRUE(side.bridge->setChannelListenerFactory(nullptr));
    EXPECT_TRUE(side.bridge->setChannelListenerFactory(&second));
    // Both factories are locals, so the bridge must forget them before TearDown runs.
    EXPECT_TRUE(side.bridge->setChannelListenerFactory(nullptr));
}

TEST_F(BridgeComponent, OnlyRoutersOwnTheirListeners)
{
    EXPECT_NO_THROW(side.bridge->setOwnsListeners(false));
    // Only true is refused, and the flag is still false after the exception.
    EXPECT_THROW(side.bridge->setOwnsListeners(true), corvane::Exception);
    EXPECT_FALSE(side.bridge->ownsListeners());
}

// A channel replaced under its id by a new one is neither closed nor released; when its last
// reference goes, its dispatcher is not handed the dying channel.
TEST_F(BridgeComponent, ReplacedChannelIsLeftAloneAndMayGoQuietly)
{
    CS_RCPtr<Receiver*> receiver = attachComponent<Receiver>(CS_RCPtr<CS_Component*>(side.bridge), 9, L"Test::Receiver");
    CS_RCPtr<CS_BridgeChannel*> old = side.bridge->createChannel(0x20000001, 0);
    CS_RCPtr<CS_BridgeChannel*> replacement = side.bridge->createChannel(0x20000001, 0);
    EXPECT_EQ(side.bridge->lookupChannel(0x20000001), replacement);
    // The replaced channel keeps its owner and is not closing: it has only lost its place under
    // the id.
    EXPECT_TRUE(old->getOwner());
    EXPECT_FALSE(old->isClosing());
    // This drops the test's last reference, so the old channel can be destroyed while the
    // replacement is registered under the same id.
    old.reset();
    // The dispatcher serves the next request behind anything the old channel might have queued.
    side.receive(batchCarrying(0x20000003, noted(receiver, 77)));
    // The request came in on channel 0x20000003, which the test did not create itself, and is
    // served on the dispatcher's thread, so value may be read only after the wait.
    ASSERT_EQ(receiver->served.wait(Bound), 0u);
    EXPECT_EQ(receiver->value, 77);
    receiver->release();
    // Destroyed here, so that no dispatcher destroys them after the test.
    for (int id : {0x20000001, 0x20000003})
        side.bridge->destroyChannel(id);
}

TEST_F(BridgeComponent, FinalReleaseFollowsTheLastChannel)
{
    // A reference of its own, because the root is still asked for its child after the release has
    // begun.
    CS_RCPtr<CS_Component*> root(side.root);
    // With this set, closing a channel does not destroy it; the test destroys each one by hand and
    // can watch the bridge between the steps.
    listener.takesOverDestruction = true;
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i) {
        CS_RCPtr<CS_BridgeChannel*> channel = side.bridge->createChannel(0, -1);
        channel->selectListener(&listener);
        ids.push_back(channel->getId());
    }
    // Release returns true although it has only begun: the bridge gives out no more channels and
    // the root refuses to return it as a child, yet its owner stays until the third channel is
    // destroyed.
    EXPECT_TRUE(side.bridge->release());
    EXPECT_TRUE(side.bridge->isReleasing());
    EXPECT_FALSE(side.bridge->getChannel(true));
    EXPECT_FALSE(side.bridge->createChannel(0, -1));
    EXPECT_EQ(listener.closed(), ids);
    EXPECT_EQ(failureCode([&] { root->getChild(5); }), 11068);
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_TRUE(side.bridge->getOwner()) << "before channel " << i << " is destroyed";
        EXPECT_TRUE(side.bridge->destroyChannel(ids[i]));
    }
    EXPECT_FALSE(side.bridge->getOwner());
}

TEST_F(BridgeComponent, DestroyedChannelLetsGoOfItsBridge)
{
    CS_RCPtr<CS_BridgeChannel*> channel = side.bridge->createChannel(0, -1);
    EXPECT_TRUE(side.bridge->destroyChannel(channel->getId()));
    // The test's reference keeps the channel object alive, so it can be asked after the bridge has
    // let go of it.
    EXPECT_FALSE(channel->getOwner());
    EXPECT_FALSE(channel->getBridge());
    EXPECT_FALSE(side.bridge->lookupChannel(channel->getId()));
}

TEST_F(BridgeComponent, ReleaseTakesChannelsOfEveryIdTheBridgeMayHold)
{
    // Ids from near the bottom up to the largest int. No listener is selected on them, so release
    // ends at once, unlike the test whose listener takes over destruction.
    for (int id : {5, 0x20000005, 0x50000000, 0x7fffffff})
        side.bridge->createChannel(id, -1);
    EXPECT_TRUE(side.bridge->release());
    EXPECT_FALSE(side.bridge->getOwner());
    for (int id : {5, 0x20000005, 0x50000000, 0x7fffffff})
        EXPECT_FALSE(side.bridge->lookupChannel(id));
}

TEST_F(BridgeComponent, ReleaseWithoutChannelsEndsAtOnce)
{
    EXPECT_TRUE(side.bridge->release());
    EXPECT_FALSE(side.bridge->getOwner());
    EXPECT_TRUE(side.bridge->release());
}

TEST_F(BridgeComponent, DiscardingTakesThisProcesssHalfOrEverything)
{
    // The test needs 0x20000005 to lie above this process's ids; otherwise both channels could
    // count as its own half.
    ASSERT_LE(CS_ComponentServer::getServer()->getHighId(), 0x20000000u);
    for (bool everything : {false, true}) {
        SCOPED_TRACE(everything);
        side.bridge->createChannel(5, -1);
        side.bridge->createChannel(0x20000005, -1);
        EXPECT_TRUE(side.bridge->discardChannels(everything));
        EXPECT_FALSE(side.bridge->lookupChannel(5));
        // With false only 5 goes and 0x20000005 is still found; with true both are gone.
        EXPECT_EQ(!side.bridge->lookupChannel(0x20000005), everything);
    }
}

TEST_F(BridgeComponent, SuspendedBridgeHandsOutNewChannels)
{
    CS_RCPtr<CS_Channel*> before = side.bridge->getChannel(true);
    EXPECT_TRUE(side.bridge->onSuspend());
    CS_RCPtr<CS_Channel*> after = side.bridge->getChannel(true);
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_NE(after->getId(), before->getId());
    EXPECT_FALSE(side.bridge->isInactive());
}

// Request 2 as hosts send it, read a few bytes at a time, after this side has opened one channel
// (the server's lowest id L), with a channel opened after each request: whether the listener is
// taken, the id of the last channel opened, and the range end the bridge then names in its own
// request 2.
TEST_F(BridgeComponent, ChannelListenerRequestSetsTheListenerAndTheIdRange)
{
    const long long low = CS_ComponentServer::getServer()->getLowId();
    // Added to L this gives 0x7fffff00; a count of 0x1000 would end at 0x80000f00, past the
    // largest int, so the range end is cut to 0x7fffffff.
    const int nearTop = static_cast<int>(0x7fffff00 - low);
    // Written as raw bytes, so the form is checked without relying on wireInt.
    const Bytes senderForm = bytes({0x07, 0x00, 0xBF, 0xFF, 0xFF, 0xFF, 0x07});
    // The base is counted from L: the ids run from L + 0x100 to L + 0x100 + 255, which is L +
    // 0x1ff.
    const Bytes block = wireInt(7) + wireInt(0x100) + wireInt(255);
    struct Case {
        const char* name;
        std::vector<Bytes> requests;  // the arguments of each request 2, in order
        int listenerTaken;
        long long nextId;
        long long rangeEnd;
    };
    const Case cases[] = {
        // The peer's sender writes listener id, 0 and its range end: base 0 and the count
        // 0x7fffffff. The range starts at L again; L is in use, so L + 1 comes next.
        {"the sender's own form", {senderForm}, 7, low + 1, 0x7fffffff},
        // Back from a block to base 0: the id taken from the block, in use, does not come again.
        {"a block, then the sender's form", {block, senderForm}, 7, low + 0x101, 0x7fffffff},
        {"a block", {block}, 7, low + 0x100, low + 0x1ff},
        {"a block past the top is cut", {wireInt(7) + wireInt(nearTop) + wireInt(0x1000)}, 7, 0x7fffff00, 0x7fffffff},
        {"a block just at the top", {wireInt(7) + wireInt(0x7fffffff - static_cast<int>(low)) + wireInt(0)}, 7, 0x7fffffff,
         0x7fffffff},
        {"listener 0", {wireInt(0) + wireInt(0x100) + wireInt(255)}, 0, low + 1, 0x7fffffff},
        {"a listener not registered", {wireInt(8) + wireInt(0x100) + wireInt(255)}, 0, low + 1, 0x7fffffff},
        {"a negative base", {wireInt(7) + wireInt(-1) + wireInt(255)}, 0, low + 1, 0x7fffffff},
        {"a negative count", {wireInt(7) + wireInt(0x100) + wireInt(-1)}, 0, low + 1, 0x7fffffff},
        {"a block starting past the top", {wireInt(7) + wireInt(0x7ff00000) + wireInt(0x10000)}, 0, low + 1, 0x7fffffff},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        side.teardown();
        // A fresh side for each case, because listener and range would carry over.
        side = BridgeSide::make(5, 3);
        // Registers 7 and nothing else, so a request naming 8 is refused.
        side.root->addListener(7, &listener);
        // Uses up L, so after a refused request the next channel gets L + 1.
        ASSERT_EQ(side.bridge->createChannel(0, -1)->getId(), low);
        long long opened = 0;
        for (Bytes const& arguments : c.requests) {
            side.receive(side.header(side.bridge, CS_Bridge::SetChannelListener) + arguments);
            opened = side.bridge->createChannel(0, -1)->getId();
        }
        EXPECT_EQ(side.bridge->getPeerChannelListenerId(), c.listenerTaken);
        EXPECT_EQ(opened, c.nextId);
        side.channel->takeSent();
        ASSERT_TRUE(side.bridge->setRemoteChannelListener(9));
        EXPECT_EQ(side.channel->takeSent(), side.header(side.bridge, CS_Bridge::SetChannelListener) + wireInt(9) +
                                                wireInt(0) + wireInt(static_cast<int>(c.rangeEnd)));
    }
}

TEST_F(BridgeComponent, RemoteListenerIsAskedForOnce)
{
    Bytes request = side.header(side.bridge, CS_Bridge::SetChannelListener);
    EXPECT_TRUE(side.bridge->setRemoteChannelListener(7));
    EXPECT_EQ(side.channel->takeSent(), request + bytes({0x07, 0x00, 0xBF, 0xFF, 0xFF, 0xFF, 0x07}));
    // The same listener may be asked for again and the request is sent again; a different one
    // returns false, sends nothing and is reported as 11128.
    EXPECT_TRUE(side.bridge->setRemoteChannelListener(7));
    EXPECT_EQ(side.channel->takeSent(), request + bytes({0x07, 0x00, 0xBF, 0xFF, 0xFF, 0xFF, 0x07}));
    EXPECT_FALSE(side.bridge->setRemoteChannelListener(5));
    EXPECT_TRUE(side.channel->takeSent().empty());
    EXPECT_FALSE(reports->recorder().withId(11128).empty());
    EXPECT_FALSE(side.bridge->isOutboundOwner());
}

TEST_F(BridgeComponent, ConnectNeedsAPeerOfRevisionThree)
{
    side.setPeerBridgeRevision(2);
    // The peer's revision is checked before anything is written, so the channel is still empty
    // after the exception.
    EXPECT_THROW(side.bridge->connect(UTL_String(L"relay"), 491), corvane::Exception);
    EXPECT_TRUE(side.channel->takeSent().empty());
    side.setPeerBridgeRevision(3);
    side.bridge->connect(UTL_String(L"relay"), 491);
    EXPECT_EQ(side.channel->takeSent(),
              side.header(side.bridge, CS_Bridge::Connect) + bytes({0x00, 0x05, 'r', 'e', 'l', 'a', 'y'}) + wireInt(491));
}

TEST_F(BridgeComponent, RouterRequestsReachingAPlainBridgeAreRefused)
{
    Bytes emptyMap = wireInt(0);
    struct Case {
        int request;
        Bytes arguments;
    };
    for (Case const& c : {Case{CS_Bridge::SendRequests, wireInt(2) + wireInt(0) + wireInt(0) + wireInt(0)},
                          Case{CS_Bridge::Connect, bytes({0x00, 0x01, 'h'}) + wireInt(491)},
                          Case{CS_Bridge::Duplicate, wireInt(9) + wireInt(1000) + emptyMap + emptyMap}}) {
        SCOPED_TRACE(c.request);
        side.channel->deliver(side.header(side.bridge, c.request) + c.arguments);
        EXPECT_EQ(failureCode([&] { side.channel->dispatchOne(); }), 3022);
        // No reply is written for request 5.
        EXPECT_TRUE(side.channel->takeSent().empty());
        // The arguments have been taken off the channel even though the request was refused, so
        // they cannot be misread as the start of a next request.
        EXPECT_FALSE(side.channel->hasInput());
    }
}

}  // namespace
