/*
 * Sends component requests between two linked trees, a and b, and checks both the bytes on the
 * wire and what the receiving component does. Twins are a pair of components with the same id, one
 * in each tree, so a request from one reaches the other. Calls with a timeout finish together with
 * their reply, while the others lie on the channel until the test calls serve() on the receiving
 * side. takeSent() empties what it returns, so tests call it first to drop earlier traffic. The
 * suites run with several chunk values, and the expected bytes are the same for each.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Class.h"
#include "cs/component/CS_ClassFactory.h"
#include "cs/component/CS_ClassVersionMap.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "tests/cs/support/ScopedRegistration.h"
#include "tests/support/Failures.h"
#include "tests/support/TwoTrees.h"

namespace {

// A component that remembers which handlers ran and can be told to fail them.
class Probe : public CS_Component {
public:
    // The base handler runs only if note() succeeds, so a Probe told to fail stays active.
    bool onSuspend() override { return note(L"suspend") && CS_Component::onSuspend(); }
    bool onRefresh() override { return note(L"refresh"); }
    bool onSoloClient() override { return note(L"solo"); }
    bool onResume(ClientRoles const& roles) override
    {
        resumedWith = roles.m_roles;
        return note(L"resume") && CS_Component::onResume(roles);
    }
    bool onProcessEvent(Event event) override
    {
        eventSeen = event;
        return note(L"event");
    }
    // Noted before the base class releases the children, which puts a parent ahead of its children
    // in the list.
    bool release() override
    {
        released.push_back(getId());
        return CS_Component::release();
    }
    // Takes 0x1020, the answer to an echo request, and leaves other ids to the base class.
    // Overriding this overload would hide the one taking a CS_InRequest, hence the using
    // declaration below.
    void processRequest(int requestId, CS_Channel* channel) override
    {
        if (requestId != 0x1020)
            return CS_Component::processRequest(requestId, channel);
        echoed = channel->readInt();
    }
    using CS_Component::processRequest;

    // Logs the call, then fails if failWith is set: it leaves a situation with that code on the
    // monitor and returns false. The reply to the peer carries the same code, so a test can follow
    // it from handler to sender.
    bool note(wchar_t const* what)
    {
        calls.push_back(what);
        if (failWith == 0)
            return true;
        getProgramMonitor()->recordSituation(0x60000002, 0x80000080, static_cast<int>(failWith), nullptr);
        return false;
    }

    std::vector<std::wstring> calls;
    unsigned int failWith = 0;
    int resumedWith = -1;
    int eventSeen = -1;
    int echoed = -1;
    // Static because the list has to outlast the components it names. It is shared by all probes,
    // so a test clears it before use.
    static std::vector<unsigned int> released;
};

std::vector<unsigned int> Probe::released;

class RequestsTest : public ::testing::TestWithParam<int> {
protected:
    // Revision 3 of the component class is the setting for this suite; it selects the longer
    // request forms.
    RequestsTest() : trees(CS_Version(4, 0, 3, 0), GetParam()) {}

    TwoTrees trees;
};

INSTANTIATE_TEST_SUITE_P(Chunks, RequestsTest, ::testing::Values(1, 3, 4096));

TEST_P(RequestsTest, StatusRequestsBothWays)
{
    auto twins = trees.addTwins<Probe>(5);
    // The third element is the replier's channel, since the replies checked below are written
    // there and not on the sender's.
    for (auto [sender, receiver, channel] :
         {std::tuple{twins.first, twins.second, trees.b.channel}, std::tuple{twins.second, twins.first, trees.a.channel}}) {
        trees.a.channel->takeSent();
        trees.b.channel->takeSent();
        sender->refresh(1000);
        sender->soloClient(1000);
        sender->processEvent(42, 1000);
        sender->suspend(1000);
        EXPECT_EQ(receiver->calls, (std::vector<std::wstring>{L"refresh", L"solo", L"event", L"suspend"}));
        EXPECT_EQ(receiver->eventSeen, 42);
        EXPECT_TRUE(receiver->isInactive());
        EXPECT_FALSE(sender->isInactive());
        // Each status reply: header naming the replier, then the status byte 1.
        std::vector<unsigned char> reply = bytes({0x40, 0x01, 0x05, 0xA0, 0x02, 0x01});
        std::vector<unsigned char> all;
        for (int i = 0; i < 4; ++i)
            all.insert(all.end(), reply.begin(), reply.end());
        EXPECT_EQ(channel->takeSent(), all);
        // Makes the receiver active again: in the second pass it is the sender, and the check that
        // the sender is not inactive would fail otherwise.
        receiver->onResume(CS_Component::ClientRoles(2));
    }
}

TEST_P(RequestsTest, FailedHandlerAnswersTheErrorAndTheSenderThrows)
{
    auto twins = trees.addTwins<Probe>(5);
    // Only the twin in b fails, so a code seen in a must have crossed the channel.
    twins.second->failWith = 3011;
    trees.b.channel->takeSent();
    // The sender throws the code the handler recorded. On the wire 3011 is split into groups of
    // seven bits, with the high bit set on the first byte: 0x97 gives 23, 0x43 gives 67, and 23 *
    // 128 + 67 = 3011.
    EXPECT_EQ(failureCode([&] { twins.first->refresh(1000); }), 3011);
    // Status 0, then 3011 in the two-byte int form.
    EXPECT_EQ(trees.b.channel->takeSent(), bytes({0x40, 0x01, 0x05, 0xA0, 0x02, 0x00, 0x97, 0x43}));
    EXPECT_EQ(failureCode([&] { twins.first->resume(CS_Component::ClientRoles(2), 1000); }), 3011);
    EXPECT_EQ(failureCode([&] { twins.first->processEvent(1, 1000); }), 3011);
    // The sender's own state is untouched by the refused calls.
    EXPECT_FALSE(twins.first->isInactive());
}

TEST_P(RequestsTest, PingAnswersOneAndInactiveComponentsDoNotAsk)
{
    auto twins = trees.addTwins<Probe>(5);
    for (auto [sender, asker, answerer] : {std::tuple{twins.first, trees.a.channel, trees.b.channel},
                                           std::tuple{twins.second, trees.b.channel, trees.a.channel}}) {
        asker->takeSent();
        EXPECT_TRUE(sender->isConnected(1000));
        EXPECT_EQ(asker->takeSent(), bytes({0x40, 0x01, 0x05, 0xA0, 0x0B}));
        // In the second pass the answering twin is the one suspended in the first, so this also
        // shows that an inactive component still answers a ping.
        EXPECT_EQ(answerer->takeSent(), bytes({0x40, 0x01, 0x05, 0xA0, 0x02, 0x01}));

        // Calls the handler directly, which changes the local state without sending a request; the
        // empty channel below then proves that no ping went out.
        sender->onSuspend();
        EXPECT_FALSE(sender->isConnected(1000));
        EXPECT_TRUE(asker->takeSent().empty());
    }
}

TEST_P(RequestsTest, PeerAnsweringZeroIsNotConnected)
{
    auto twins = trees.addTwins<Probe>(5);
    // The reply arrives before the wait: 0 instead of 1.
    trees.a.channel->deliver(bytes({0x40, 0x01, 0x05, 0xA0, 0x02, 0x00}));
    // A reply is already there, so the result comes from its status 0 and not from running out of
    // time.
    EXPECT_FALSE(twins.first->isConnected(1000));
}

TEST_P(RequestsTest, ResumeRolesAsIntFromRevisionThree)
{
    auto twins = trees.addTwins<Probe>(5);
    twins.first->resume(CS_Component::ClientRoles(4), 1000);
    EXPECT_EQ(twins.second->resumedWith, 4);
    // The roles travel whole, 4 as the byte 0x04; a peer of revision 0 would get a single flag
    // instead.
    EXPECT_EQ(trees.a.channel->takeSent(), bytes({0x40, 0x01, 0x05, 0xA0, 0x05, 0x04}));
}

TEST_P(RequestsTest, EchoSendsTheValueBackAsRequest0x1020)
{
    auto twins = trees.addTwins<Probe>(5);
    for (auto [sender, out, in] : {std::tuple{twins.first, trees.a.channel, trees.b.channel},
                                   std::tuple{twins.second, trees.b.channel, trees.a.channel}}) {
        out->takeSent();
        in->takeSent();
        // The answer to 0x1010 is not a status reply but a request of its own, 0x1020, so each
        // side has to serve once: first the receiver, which sends the value back, then the sender,
        // whose Probe stores it.
        CS_OutRequest request(CS_RCPtr<CS_Component*>(sender), 0x1010);
        request.channel()->writeInt(300);
        request.execute();
        request.release();
        in->serve();
        // 300 takes two bytes: 0x82 gives 2 and 0x2C gives 44, and 2 * 128 + 44 = 300.
        EXPECT_EQ(in->takeSent(), bytes({0x40, 0x01, 0x05, 0xA0, 0x20, 0x82, 0x2C}));
        out->serve();
        EXPECT_EQ(sender->echoed, 300);
    }
}

TEST_P(RequestsTest, UnhandledIdsReachTheOlderEntryPointAndFail)
{
    // Plain components, so that no override catches the ids before the base class does.
    auto twins = trees.addTwins<CS_Component>(5);
    for (int id : {0x1007, 0x100A, 0x100E, 0x2000}) {
        CS_OutRequest request(CS_RCPtr<CS_Component*>(twins.first), id);
        request.execute();
        request.release();
        // The failure shows up where the request is served. The sender has finished by then, as
        // execute() does not wait for an answer.
        EXPECT_EQ(failureCode([&] { trees.b.channel->serve(); }), 11113) << id;
    }
}

TEST_P(RequestsTest, ReleasePeerReleasesTheTwinAndItsChildrenInIdOrder)
{
    auto forward = trees.addTwins<Probe>(5);
    auto backward = trees.addTwins<Probe>(6);
    for (auto [sender, receiver, out, in, receiverRoot] :
         {std::tuple{forward.first, forward.second, trees.a.channel, trees.b.channel, trees.b.root},
          std::tuple{backward.second, backward.first, trees.b.channel, trees.a.channel, trees.a.root}}) {
        // Attached as 9, 3, 7, so that the order 3, 7, 9 expected below cannot come from the order
        // of attaching.
        for (unsigned int id : {9u, 3u, 7u})
            attachComponent<Probe>(CS_RCPtr<CS_Component*>(receiver), id, L"Test::Child");
        Probe::released.clear();
        out->takeSent();
        EXPECT_TRUE(sender->releasePeer(nullptr));
        unsigned char const id = static_cast<unsigned char>(sender->getId());
        EXPECT_EQ(out->takeSent(), bytes({0x40, 0x01, id, 0xA0, 0x00}));
        in->serve();
        // The twin comes first, then its children by ascending id.
        EXPECT_EQ(Probe::released, (std::vector<unsigned int>{id, 3, 7, 9}));
        EXPECT_FALSE(receiver->getOwner());
        // An ordinary variable, because a lambda cannot capture a structured binding before C++20.
        CS_RCPtr<TestRoot*> root = receiverRoot;
        EXPECT_EQ(failureCode([&] { root->getChild(id); }), 11068);
    }
}

TEST_P(RequestsTest, PeerVersionsArriveAsAMap)
{
    auto twins = trees.addTwins<CS_Component>(5);
    CS_ClassVersionMap map;
    map.add(L"Test::Other", CS_Version(4, 0, 7, 1));
    for (auto [sender, receiver, out, in] : {std::tuple{twins.first, twins.second, trees.a.channel, trees.b.channel},
                                             std::tuple{twins.second, twins.first, trees.b.channel, trees.a.channel}}) {
        out->takeSent();
        ASSERT_TRUE(sender->setVersionsOfClassesInPeerProcess(map, CS_Component::ExecuteRemotely));
        // The name goes out as a two-byte length, 11, and its characters; the version follows as
        // four two-byte numbers, 4, 0, 7 and 1.
        EXPECT_EQ(out->takeSent(), bytes({0x40, 0x01, 0x05, 0xA0, 0x0C, 0x01, 0x00, 0x0B, 'T', 'e', 's', 't', ':', ':',
                                          'O', 't', 'h', 'e', 'r', 0x00, 0x04, 0x00, 0x00, 0x00, 0x07, 0x00, 0x01}));
        in->serve();
        CS_Version version;
        EXPECT_TRUE(receiver->lookupVersionOfClassInPeerProcess(L"Test::Other", version));
        EXPECT_EQ(version, CS_Version(4, 0, 7, 1));
        // The receiver keeps its own map now and no longer asks its owner.
        EXPECT_FALSE(receiver->lookupVersionOfClassInPeerProcess(CS_Component::m_className, version));
    }

    clearLastError();
    // 0 selects neither local nor remote execution, so the call returns false and sets the last
    // error instead of throwing.
    EXPECT_FALSE(twins.first->setVersionsOfClassesInPeerProcess(map, static_cast<CS_Component::MethodExecuteOptions>(0)));
    EXPECT_EQ(lastError(), 3015u);
}

// A class of products for factory tests.
class ProductClass : public CS_Class {
public:
    ProductClass() : CS_Class(CS_Version(4, 0, 2, 0)) {}
    // Products come from new and go back through release(), which deletes them; both ends have to
    // stay paired.
    CS_Component* newInstance() override { return new CS_Component(); }
    bool release(CS_Component* component) override
    {
        delete component;
        return component != nullptr;
    }
};

class FactoryPeerTest : public ::testing::TestWithParam<int> {
protected:
    FactoryPeerTest() : trees(CS_Version(4, 0, 3, 0), GetParam()), registration(L"Test::Product", &productClass)
    {
        // Tree a has to know the peer's version of the product as well as of the component class,
        // because the tests create factories from this side first.
        trees.a.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)},
                                 {L"Test::Product", CS_Version(4, 0, 2, 0)}});
        twins = trees.addTwins<CS_Component>(5, L"Test::Owner");
    }

    // Gives null if the child is not a factory. An id without a child throws 11068 from getChild()
    // before the cast.
    CS_RCPtr<CS_ClassFactory*> factoryOf(CS_RCPtr<CS_Component*> const& owner, unsigned int id)
    {
        CS_Component* child = owner->getChild(id);
        return CS_RCPtr<CS_ClassFactory*>(dynamic_cast<CS_ClassFactory*>(child));
    }

    // Declared first and so destroyed last: the registration and the trees, which may still refer
    // to this class, go before it.
    ProductClass productClass;
    TwoTrees trees;
    ScopedRegistration registration;
    std::pair<CS_RCPtr<CS_Component*>, CS_RCPtr<CS_Component*>> twins;
};

INSTANTIATE_TEST_SUITE_P(Chunks, FactoryPeerTest, ::testing::Values(1, 4096));

TEST_P(FactoryPeerTest, CreatesThePeerFactoryWithTheSendersId)
{
    twins.first->createClassFactoryPeer(0x10000005, L"Test::Product", L"Test::Product");
    EXPECT_EQ(trees.a.channel->takeSent(),
              bytes({0x40, 0x01, 0x05, 0xA0, 0x01, 0x88, 0x80, 0x80, 0x00, 0x05,  // header, id
                     0x00, 0x0D, 'T', 'e', 's', 't', ':', ':', 'P', 'r', 'o', 'd', 'u', 'c', 't',
                     0x00, 0x0D, 'T', 'e', 's', 't', ':', ':', 'P', 'r', 'o', 'd', 'u', 'c', 't',
                     0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}));
    trees.b.channel->serve();
    CS_RCPtr<CS_ClassFactory*> factory = factoryOf(twins.second, 0x10000005);
    ASSERT_TRUE(factory);
    EXPECT_EQ(std::wstring(factory->getProductLocalClassName()), L"Test::Product");
    // Creating the factory on request does not yet link it to one in the sender's tree.
    EXPECT_FALSE(factory->hasPeer());

    // The same pair under another id moves the factory; under the same id nothing changes.
    twins.first->createClassFactoryPeer(0x10000009, L"Test::Product", L"Test::Product");
    trees.b.channel->serve();
    // Comparing with the first pointer shows that the factory was moved and not replaced by a new
    // one.
    EXPECT_EQ(factoryOf(twins.second, 0x10000009), factory);
    EXPECT_EQ(failureCode([&] { twins.second->getChild(0x10000005); }), 11068);
    twins.first->createClassFactoryPeer(0x10000009, L"Test::Product", L"Test::Product");
    trees.b.channel->serve();
    EXPECT_EQ(factoryOf(twins.second, 0x10000009), factory);

    // The other way round, from the tree that now knows the product's version.
    twins.second->createClassFactoryPeer(12, L"Test::Product", L"Test::Product");
    trees.a.channel->serve();
    EXPECT_TRUE(factoryOf(twins.first, 12));
}

TEST_P(FactoryPeerTest, AnnouncedVersionThatDiffersIsRecordedAndTheFactoryStillMade)
{
    CS_ClassVersionMap known;
    known.add(CS_Component::m_className, CS_Version(4, 0, 3, 0));
    known.add(L"Test::Product", CS_Version(4, 0, 1, 0));
    trees.b.root->setVersionsOfClassesInPeerProcess(known, CS_Component::ExecuteLocally);
    twins.first->createClassFactoryPeer(7, L"Test::Product", L"Test::Product");
    // Cleared after sending and before serving, so that the situation read next stems from the
    // receiver.
    clearLastError();
    trees.b.channel->serve();
    EXPECT_EQ(lastSituation(), 11245u);
    EXPECT_TRUE(factoryOf(twins.second, 7));
}

// A released component takes no new children: a factory paired with it would keep it, and be
// kept by it, for ever.
TEST_P(FactoryPeerTest, ReleasedOwnerPairsNoFactory)
{
    trees.b.root->release();
    // 0x1001 to the root itself (an empty path): id 7, the class pair, the version.
    trees.b.channel->deliver(bytes({0x40, 0x00, 0xA0, 0x01, 0x07,
                                    0x00, 0x0D, 'T', 'e', 's', 't', ':', ':', 'P', 'r', 'o', 'd', 'u', 'c', 't',
                                    0x00, 0x0D, 'T', 'e', 's', 't', ':', ':', 'P', 'r', 'o', 'd', 'u', 'c', 't',
                                    0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}));
    // Serving must not throw: the request is read and dropped, and the lookup afterwards finds no
    // child 7.
    trees.b.channel->serve();
    EXPECT_EQ(failureCode([&] { trees.b.root->getChild(7); }), 11068);
}

TEST_P(FactoryPeerTest, UnregisteredLocalClassSendsNothing)
{
    // An unregistered local class and the id 0 are both refused before anything is written, so the
    // peer never sees half a request.
    EXPECT_NE(failureCode([&] { twins.first->createClassFactoryPeer(7, L"Test::Missing", L"Test::Product"); }), -1);
    EXPECT_NE(failureCode([&] { twins.first->createClassFactoryPeer(0, L"Test::Product", L"Test::Product"); }), -1);
    EXPECT_TRUE(trees.a.channel->takeSent().empty());
}

// Against a peer whose component class is revision 0: 0x1001 has three fields and 0x1005 one
// byte holding bit 1 of the roles, which the receiver turns into roles 2 or 5.
TEST(RevisionGates, OlderPeerGetsTheShortForms)
{
    TwoTrees trees(CS_Version(4, 0, 0, 0));
    ProductClass productClass;
    ScopedRegistration registration(L"Test::Product", &productClass);
    trees.a.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 0, 0)},
                             {L"Test::Product", CS_Version(4, 0, 2, 0)}});
    auto twins = trees.addTwins<Probe>(5);

    twins.first->createClassFactoryPeer(7, L"Test::Product", L"Test::Product");
    std::vector<unsigned char> sent = trees.a.channel->takeSent();
    // Five header bytes, one for the id, and two names of 2 + 13 bytes each make 36. The eight
    // bytes of the version are absent.
    EXPECT_EQ(sent.size(), 5u + 1u + 2u * 15u);
    trees.b.channel->serve();
    EXPECT_TRUE(twins.second->getChild(7));

    struct Case {
        int roles;
        int byte;
        // Bit 1 has the value 2: roles 2 and 3 have it and send 1, which arrives as 2, so the
        // lowest bit of 3 is lost. Roles 4 lacks it, sends 0 and arrives as 5.
        int arrives;
    } const cases[] = {{2, 1, 2}, {4, 0, 5}, {3, 1, 2}};
    for (Case const& c : cases) {
        twins.first->resume(CS_Component::ClientRoles(c.roles), 1000);
        EXPECT_EQ(trees.a.channel->takeSent(), bytes({0x40, 0x01, 0x05, 0xA0, 0x05, c.byte}));
        EXPECT_EQ(twins.second->resumedWith, c.arrives);
    }
}

TEST(RevisionGates, NoVersionOfTheComponentClassRefusesResume)
{
    TwoTrees trees;
    CS_ClassVersionMap empty;
    // Empties the map on the receiving side. The sender still gets the failure, and resumedWith
    // staying at -1 shows that the handler was not reached.
    trees.b.root->setVersionsOfClassesInPeerProcess(empty, CS_Component::ExecuteLocally);
    auto twins = trees.addTwins<Probe>(5);
    EXPECT_NE(failureCode([&] { twins.first->resume(CS_Component::ClientRoles(2), 1000); }), -1);
    EXPECT_EQ(twins.second->resumedWith, -1);
}

TEST(ProgramMonitorRequest, NamedMonitorBecomesTheTwinsMonitorAndOtherComponentsAreRefused)
{
    TwoTrees trees;
    auto twins = trees.addTwins<CS_Component>(5);
    auto monitors = trees.addTwins<CS_ProgramMonitor>(6, L"Test::Monitor");
    twins.first->setProgramMonitor(CS_RCPtr<CS_ProgramMonitor*>(monitors.first), CS_Component::ExecuteRemotely);
    // The monitor is named by its id, 6, which the receiver looks up in its own tree; that is how
    // each side ends up with its own twin of the monitor.
    EXPECT_EQ(trees.a.channel->takeSent(), bytes({0x40, 0x01, 0x05, 0xA0, 0x03, 0x01, 0x06}));
    trees.b.channel->serve();
    EXPECT_EQ(twins.second->getProgramMonitor(), CS_RCPtr<CS_ProgramMonitor*>(monitors.second));
    twins.second->setProgramMonitor(CS_RCPtr<CS_ProgramMonitor*>(monitors.second), CS_Component::ExecuteRemotely);
    EXPECT_EQ(trees.b.channel->takeSent(), bytes({0x40, 0x01, 0x05, 0xA0, 0x03, 0x01, 0x06}));
    // Takes the monitor away first, so that finding it afterwards can only be the work of the
    // served request.
    twins.first->setProgramMonitor(CS_RCPtr<CS_ProgramMonitor*>(), CS_Component::ExecuteLocally);
    trees.a.channel->serve();
    EXPECT_EQ(twins.first->getProgramMonitor(), CS_RCPtr<CS_ProgramMonitor*>(monitors.first));

    // A request naming a plain component leaves the monitor as it was.
    auto plain = trees.addTwins<CS_Component>(7);
    // Delivered as raw bytes, since setProgramMonitor() accepts nothing but a monitor and could
    // not name component 7.
    trees.b.channel->deliver(bytes({0x40, 0x01, 0x05, 0xA0, 0x03, 0x01, 0x07}));
    trees.b.channel->serve();
    EXPECT_EQ(twins.second->getProgramMonitor(), CS_RCPtr<CS_ProgramMonitor*>(monitors.second));
}

}  // namespace
