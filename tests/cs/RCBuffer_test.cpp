#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "cs/bridge/CS_BridgeRouter.h"
#include "cs/bridge/CS_RCBuffer.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/connection/CS_Connection.h"
#include "tests/support/SituationRecorder.h"
#include "tests/support/TwoTrees.h"

namespace {

// A router whose release gives up what it holds of one buffer, as a router that abandons its
// queued hand-overs does, and can be told to fail.
class HoldingRouter : public CS_BridgeRouter {
public:
    bool release() override
    {
        ++releases;
        CS_RCPtr<CS_BridgeRouter*> self(this);
        while (held != nullptr && held->isHeldBy(this)) {
            CS_RCBuffer* buffer = held;
            if (buffer->removeRef(&self) == 0)
                held = nullptr;
        }
        held = nullptr;
        CS_BridgeRouter::release();
        return !failRelease;
    }

    CS_RCBuffer* held = nullptr;
    bool failRelease = false;
    int releases = 0;
};

class SharedBuffers : public ::testing::Test {
protected:
    void SetUp() override { CS_ComponentServer::initialize(0, 0); }
    void TearDown() override { CS_ComponentServer::shutdown(); }
};

TEST_F(SharedBuffers, CountsReferencesAndFreesItselfAtTheLastDrop)
{
    CS_RCBuffer* buffer = CS_RCBuffer::create(0);
    unsigned int id = buffer->getId();
    EXPECT_NE(id, 0u);
    EXPECT_EQ(buffer->getLength(), 0u);
    EXPECT_EQ(buffer->getReferenceCount(), 1);

    CS_RCBuffer* found = CS_RCBuffer::getBuffer(id);
    EXPECT_EQ(found, buffer);
    EXPECT_EQ(buffer->getReferenceCount(), 2);
    EXPECT_EQ(found->removeRef(nullptr), 1);

    // A router's hold resets the released signal; giving it up sets it again.
    CS_RCPtr<CS_Component*> root = attachComponent<TestRoot>(CS_RCPtr<CS_Component*>(), 0, L"Test::Root");
    CS_RCPtr<CS_BridgeRouter*> router =
        attachComponent<CS_BridgeRouter>(root, 5, CS_BridgeRouter::m_className, CS_Bridge::m_className);
    EXPECT_EQ(buffer->wait(0), 0u);
    EXPECT_EQ(buffer->addRef(&router), 2);
    EXPECT_TRUE(buffer->isHeldBy(router));
    EXPECT_EQ(buffer->wait(0), 258u);
    EXPECT_EQ(buffer->removeRef(&router), 1);
    EXPECT_FALSE(buffer->isHeldBy(router));
    EXPECT_EQ(buffer->wait(0), 0u);

    EXPECT_EQ(buffer->removeRef(nullptr), 0);
    EXPECT_EQ(CS_RCBuffer::getBuffer(id), nullptr);
    router->release();
    root->release();
}

TEST_F(SharedBuffers, ShutdownKeepsTheRegistryWhileBuffersLive)
{
    CS_RCBuffer* buffer = CS_RCBuffer::create(16);
    EXPECT_FALSE(CS_RCBuffer::shutdown());
    EXPECT_EQ(CS_RCBuffer::getBuffer(buffer->getId()), buffer);
    buffer->removeRef(nullptr);
    EXPECT_EQ(buffer->removeRef(nullptr), 0);
    EXPECT_TRUE(CS_RCBuffer::shutdown());
    EXPECT_TRUE(CS_RCBuffer::initialize());
}

// A lookup that races with the last drop either takes a reference before the count reaches 0 or
// finds nothing: it never hands out a buffer that is being freed (ASan sees the raw-pointer form).
TEST_F(SharedBuffers, LookupRacingTheLastDropNeverHandsOutAFreedBuffer)
{
    for (int round = 0; round < 300; ++round) {
        CS_RCBuffer* buffer = CS_RCBuffer::create(64);
        unsigned int id = buffer->getId();
        std::atomic<bool> go{false};
        std::atomic<int> found{0};
        std::thread looker([&] {
            while (!go.load()) {
            }
            for (int i = 0; i < 20; ++i) {
                CS_RCBuffer* seen = CS_RCBuffer::getBuffer(id);
                if (seen == nullptr)
                    break;
                EXPECT_GT(seen->getReferenceCount(), 0);
                seen->getData()[0] = 1;
                ++found;
                seen->removeRef(nullptr);
            }
        });
        go = true;
        buffer->removeRef(nullptr);
        looker.join();
        EXPECT_EQ(CS_RCBuffer::getBuffer(id), nullptr);
    }
}

// Each router's release gives up its hold and the last hold frees the buffer: the pass works on
// its own copy of the routers and keeps the buffer alive until it is done.
TEST_F(SharedBuffers, CancellingReleasesEveryHolderAndClosesTheirConnectionsEvenAfterAFailure)
{
    CS_RCPtr<CS_Connection*> first = CS_Connection::create();
    CS_RCPtr<CS_Connection*> second = CS_Connection::create();
    CS_RCPtr<HoldingRouter*> a =
        attachComponent<HoldingRouter>(CS_RCPtr<CS_Component*>(first), 5, CS_BridgeRouter::m_className, CS_Bridge::m_className);
    CS_RCPtr<HoldingRouter*> b =
        attachComponent<HoldingRouter>(CS_RCPtr<CS_Component*>(second), 5, CS_BridgeRouter::m_className, CS_Bridge::m_className);
    SituationRecorder::Installed reports;
    CS_RCBuffer* buffer = CS_RCBuffer::create(32);
    unsigned int id = buffer->getId();
    for (CS_RCPtr<HoldingRouter*> const& router : {a, b}) {
        CS_RCPtr<CS_BridgeRouter*> holder(router.get());
        buffer->addRef(&holder);
        router->held = buffer;
    }
    a->failRelease = true;
    buffer->removeRef(nullptr);

    EXPECT_FALSE(buffer->cancelPendingRequests());
    EXPECT_EQ(a->releases, 1);
    EXPECT_EQ(b->releases, 1);
    EXPECT_EQ(CS_RCBuffer::getBuffer(id), nullptr);
    EXPECT_TRUE(first->isClosed());
    EXPECT_TRUE(second->isClosed());
    EXPECT_FALSE(reports->withId(11339).empty());
    EXPECT_TRUE(reports->hasText(L"Failed to cancel pending I/O requests."));
    for (CS_RCPtr<CS_Connection*>* connection : {&first, &second})
        CS_Connection::destroy(*connection, true);
}

// Plain routers whose hand-overs of the buffer were queued and never served: the cancel gives
// their holds up with them, so the buffer goes, and with it its references to the routers.
TEST_F(SharedBuffers, CancellingGivesUpTheHoldsOfHandOversThatWillNotBeServed)
{
    CS_RCPtr<CS_Connection*> connection = CS_Connection::create();
    CS_RCPtr<CS_BridgeRouter*> a =
        attachComponent<CS_BridgeRouter>(CS_RCPtr<CS_Component*>(connection), 5, CS_BridgeRouter::m_className, CS_Bridge::m_className);
    CS_RCPtr<CS_BridgeRouter*> b =
        attachComponent<CS_BridgeRouter>(CS_RCPtr<CS_Component*>(connection), 6, CS_BridgeRouter::m_className, CS_Bridge::m_className);
    SituationRecorder::Installed reports;
    CS_RCBuffer* buffer = CS_RCBuffer::create(32);
    unsigned int id = buffer->getId();
    for (CS_RCPtr<CS_BridgeRouter*>* holder : {&a, &a, &b})
        buffer->addRef(holder);
    buffer->removeRef(nullptr);
    EXPECT_EQ(buffer->getReferenceCount(), 3);

    EXPECT_TRUE(buffer->cancelPendingRequests());
    EXPECT_EQ(CS_RCBuffer::getBuffer(id), nullptr) << "no hold is left to keep the buffer";
    EXPECT_TRUE(connection->isClosed());
    CS_Connection::destroy(connection, true);
}

// A hold given up for a router is not given up again when the router's own hand-over ends.
TEST_F(SharedBuffers, ARouterThatHoldsNothingDropsNothing)
{
    CS_RCPtr<CS_Component*> root = attachComponent<TestRoot>(CS_RCPtr<CS_Component*>(), 0, L"Test::Root");
    CS_RCPtr<CS_BridgeRouter*> router =
        attachComponent<CS_BridgeRouter>(root, 5, CS_BridgeRouter::m_className, CS_Bridge::m_className);
    CS_RCBuffer* buffer = CS_RCBuffer::create(8);
    EXPECT_EQ(buffer->removeRef(&router), 1);
    EXPECT_EQ(buffer->getReferenceCount(), 1);
    EXPECT_EQ(buffer->removeRef(nullptr), 0);
    router->release();
    root->release();
}

}  // namespace
