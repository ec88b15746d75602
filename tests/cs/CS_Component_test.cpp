/*
 * Checks the component tree: owners and children, ids, release, and the lookups of versions and
 * monitors that climb from a component to its owners. The nodes hang below the owner of tree A,
 * often under a node with id 1, so that a test can release or replace a subtree and leave the root
 * alone. Some failures are caught through failureCode, while others show up in a last error or
 * situation, which is cleared before the call so that an old value cannot pass for a new one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_ClassVersionMap.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_IdManager.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_ThreadMonitor.h"
#include "cs/runtime/CS_ThreadMonitorPool.h"
#include "tests/support/Failures.h"
#include "tests/support/TwoTrees.h"

namespace {

class ComponentTest : public ::testing::Test {
protected:
    // An empty owner gives a loose component, which is created but belongs to no tree.
    CS_RCPtr<CS_Component*> make(CS_RCPtr<CS_Component*> const& owner, unsigned int id)
    {
        return CS_RCPtr<CS_Component*>(attachComponent<CS_Component>(owner, id, L"Test::Node"));
    }

    TwoTrees trees;
};

TEST_F(ComponentTest, TreeAndIds)
{
    CS_RCPtr<CS_Component*> root = trees.a.owner();
    CS_RCPtr<CS_Component*> child = make(root, 3);
    CS_RCPtr<CS_Component*> grandchild = make(child, 4);
    EXPECT_EQ(child->getId(), 3u);
    EXPECT_EQ(child->getOwner(), root);
    EXPECT_EQ(grandchild->getRootOwner(), root);
    EXPECT_EQ(child->getRootOwner(), root);
    EXPECT_FALSE(root->getRootOwner());
    EXPECT_EQ(failureCode([&] { child->getChild(9); }), 11068);

    CS_RCPtr<CS_Component*> loose = make(CS_RCPtr<CS_Component*>(), 7);
    // An id counts just under an owner, so the 7 asked for is not taken. The component still
    // counts as created, and a second onCreate fails with 3014.
    EXPECT_EQ(loose->getId(), 0u);
    EXPECT_EQ(failureCode([&] { loose->onCreate(root, 8, L"Test::Again", nullptr, nullptr); }), 3014);
    EXPECT_EQ(failureCode([&] { CS_RCPtr<CS_Component*>(new CS_Component())->onCreate(root, 8, nullptr, nullptr, nullptr); }),
              3015);
}

TEST_F(ComponentTest, ChildSnapshotIsSortedAndRemovedChildrenGiveTheirIdBack)
{
    CS_RCPtr<CS_Component*> owner = make(trees.a.owner(), 1);
    // The ids go in out of order, so the sorted result cannot be mere insertion order. The
    // returned pointers are dropped at once; the owner keeps its children alive.
    for (unsigned int id : {0x30u, 0x10u, 0x20u})
        make(owner, id);
    // enumChildren allocates the array and returns its length; the caller frees it with delete[].
    unsigned int* ids = nullptr;
    ASSERT_EQ(owner->enumChildren(ids), 3);
    EXPECT_EQ(std::vector<unsigned int>(ids, ids + 3), (std::vector<unsigned int>{0x10, 0x20, 0x30}));
    delete[] ids;
    EXPECT_TRUE(owner->removeChild(0x20));
    EXPECT_FALSE(owner->removeChild(0x20));
    EXPECT_EQ(owner->enumChildren(ids), 2);
    delete[] ids;
}

TEST_F(ComponentTest, ChildrenTakeTheOwnersIdRange)
{
    CS_RCPtr<CS_Component*> owner = make(trees.a.owner(), 1);
    owner->setIdRange(100, 200);
    CS_RCPtr<CS_Component*> child = make(owner, 2);
    unsigned int low = 0;
    unsigned int high = 0;
    child->getIdManager()->getIdRange(low, high);
    EXPECT_EQ(low, 100u);
    EXPECT_EQ(high, 200u);
    EXPECT_EQ(child->getIdManager()->createId(), 100u);
    // By now the first range is in force, and a second call does not widen it: the upper end stays
    // 200.
    owner->setIdRange(100, 900);
    owner->getIdManager()->getIdRange(low, high);
    EXPECT_EQ(high, 200u);
}

TEST_F(ComponentTest, ReleaseOnceDetachesTheSubtree)
{
    CS_RCPtr<CS_Component*> owner = make(trees.a.owner(), 1);
    CS_RCPtr<CS_Component*> first = make(owner, 2);
    CS_RCPtr<CS_Component*> second = make(owner, 3);
    EXPECT_TRUE(first->release());
    unsigned int* ids = nullptr;
    EXPECT_EQ(owner->enumChildren(ids), 1);
    delete[] ids;

    // A repeated release also returns true. The first one reaches down the subtree: second loses
    // its owner and becomes inactive without a release of its own.
    EXPECT_TRUE(owner->release());
    EXPECT_TRUE(owner->release());
    EXPECT_FALSE(second->getOwner());
    EXPECT_TRUE(second->isInactive());
    EXPECT_FALSE(owner->getChannel(true));
    EXPECT_EQ(failureCode([&] { trees.a.root->getChild(1); }), 11068);
}

TEST_F(ComponentTest, ReleaseWhileAnotherThreadAsksForTheChannel)
{
    // A pinger asks for its channel on its own thread while the dispatcher releases it
    // (ThreadSanitizer sees an unguarded flag); a few rounds, as the window is narrow.
    for (unsigned int round = 1; round <= 30; ++round) {
        CS_RCPtr<CS_Component*> node = make(trees.a.owner(), round);
        std::atomic<bool> released{false};
        std::promise<void> askedOnce;
        std::thread asker([&] {
            // The asker makes at least two requests, even if released is set early, and goes on
            // until the release is over. The promise holds the release back until the first
            // request is done, so that the two threads overlap.
            for (int asked = 0; !released || asked < 2; ++asked) {
                node->getChannel(false);
                if (asked == 0)
                    askedOnce.set_value();
            }
        });
        EXPECT_EQ(askedOnce.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_TRUE(node->release());
        released = true;
        asker.join();
        EXPECT_FALSE(node->getChannel(false));
    }
}

// A twin re-created under the same id takes the entry's place; releasing the old one must not
// detach the new one or give its id back.
TEST_F(ComponentTest, ReleasingAReplacedComponentLeavesItsSuccessorInPlace)
{
    CS_RCPtr<CS_Component*> owner = make(trees.a.owner(), 1);
    CS_RCPtr<CS_Component*> old = make(owner, 0x10000001);
    CS_RCPtr<CS_Component*> successor = make(owner, 0x10000001);
    // old has already been released when its successor took the entry, as the next test shows, so
    // this is a repeated release. It must go by the component and not just by the id, or it would
    // remove the successor.
    EXPECT_TRUE(old->release());
    EXPECT_EQ(owner->getChild(0x10000001), successor);
    EXPECT_EQ(successor->getOwner(), owner);
    // Had the id come back, 21 more releases would make it the next id handed out.
    for (unsigned int id = 0x10000100; id < 0x10000115; ++id)
        owner->getIdManager()->releaseId(id);
    EXPECT_NE(owner->getIdManager()->createId(), 0x10000001u);
}

// The component that a successor displaces can no longer be reached: it is released, so that
// it and its subtree let go of each other and of the owner.
TEST_F(ComponentTest, DisplacedComponentIsReleasedWithItsSubtree)
{
    CS_RCPtr<CS_Component*> owner = make(trees.a.owner(), 1);
    CS_RCPtr<CS_Component*> old = make(owner, 7);
    CS_RCPtr<CS_Component*> grandchild = make(old, 3);
    // Taking over id 7 is what releases old; the test never calls release on it. grandchild is cut
    // off along with it.
    CS_RCPtr<CS_Component*> successor = make(owner, 7);
    EXPECT_FALSE(old->getOwner());
    EXPECT_TRUE(old->isInactive());
    EXPECT_FALSE(grandchild->getOwner());
    EXPECT_EQ(owner->getChild(7), successor);
    EXPECT_EQ(successor->getOwner(), owner);

    owner->release();
    EXPECT_EQ(failureCode([&] { make(owner, 8); }), 3014) << "a released component takes no children";
}

TEST_F(ComponentTest, PeerVersionLookupsClimbToTheNearestMap)
{
    CS_RCPtr<CS_Component*> owner = make(trees.a.owner(), 1);
    CS_RCPtr<CS_Component*> child = make(owner, 2);
    CS_Version version;
    // Neither child nor owner has a map of its own, so the lookup climbs to the root. An added
    // version goes the same way: added through child, it is found from the root.
    EXPECT_TRUE(child->lookupVersionOfClassInPeerProcess(CS_Component::m_className, version));
    EXPECT_EQ(version, CS_Version(4, 0, 3, 0));
    EXPECT_TRUE(child->addVersionOfClassInPeerProcess(L"Test::Added", CS_Version(1, 2, 3, 4)));
    EXPECT_TRUE(trees.a.root->lookupVersionOfClassInPeerProcess(L"Test::Added", version));

    CS_ClassVersionMap empty;
    // The climb stops at the nearest map, even an empty one, so the root's entry for the class is
    // now hidden from child.
    owner->setVersionsOfClassesInPeerProcess(empty, CS_Component::ExecuteLocally);
    EXPECT_FALSE(child->lookupVersionOfClassInPeerProcess(CS_Component::m_className, version));
    EXPECT_EQ(failureCode([&] { child->lookupVersionOfClassInPeerProcess(nullptr, version); }), 3015);

    // With no map to climb to, a lookup fails with 11066, whereas an addition returns false and
    // records situation 11062.
    CS_RCPtr<CS_Component*> loose = make(CS_RCPtr<CS_Component*>(), 0);
    EXPECT_EQ(failureCode([&] { loose->lookupVersionOfClassInPeerProcess(L"x", version); }), 11066);
    clearLastError();
    EXPECT_FALSE(loose->addVersionOfClassInPeerProcess(L"x", version));
    EXPECT_EQ(lastSituation(), 11062u);
}

TEST_F(ComponentTest, MonitorIsOwnElseOwnersElseDefault)
{
    CS_RCPtr<CS_Component*> owner = make(trees.a.owner(), 1);
    CS_RCPtr<CS_Component*> child = make(owner, 2);
    EXPECT_EQ(child->getProgramMonitor(), CS_ProgramMonitor::getDefaultMonitor());
    CS_RCPtr<CS_ProgramMonitor*> monitor(attachComponent<CS_ProgramMonitor>(owner, 3, L"Test::Monitor"));
    // setProgramMonitor returns the component's own previous monitor, not the one it got by
    // climbing: the first call returns nothing although the default was in use. Setting an empty
    // pointer removes the own monitor, and child falls back to the default.
    EXPECT_FALSE(owner->setProgramMonitor(monitor, CS_Component::ExecuteLocally));
    EXPECT_EQ(child->getProgramMonitor(), monitor);
    EXPECT_EQ(owner->setProgramMonitor(CS_RCPtr<CS_ProgramMonitor*>(), CS_Component::ExecuteLocally), monitor);
    EXPECT_EQ(child->getProgramMonitor(), CS_ProgramMonitor::getDefaultMonitor());
}

TEST_F(ComponentTest, ReleaseLetsGoOfTheOwnMonitor)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor(attachComponent<CS_ProgramMonitor>(trees.a.owner(), 3, L"Test::Monitor"));
    // The monitor is set as its own monitor, so release has to drop a pointer that leads back to
    // the component itself. After that the lookup ends at the default.
    monitor->setProgramMonitor(monitor, CS_Component::ExecuteLocally);
    EXPECT_EQ(monitor->getProgramMonitor(), monitor);
    EXPECT_TRUE(monitor->release());
    EXPECT_EQ(monitor->getProgramMonitor(), CS_ProgramMonitor::getDefaultMonitor());
}

TEST_F(ComponentTest, DataTypesOfRequests)
{
    CS_RCPtr<CS_Component*> node = make(trees.a.owner(), 1);
    EXPECT_EQ(node->getDataType(0x1002), 3);
    EXPECT_EQ(node->getDataType(0x1004), 2);
}

TEST_F(ComponentTest, PrepareRequestWithoutChannelSetsTheServersLastError)
{
    CS_RCPtr<CS_Component*> node = make(trees.a.owner(), 1);
    CS_ComponentServer::setLastError(0);
    EXPECT_FALSE(node->prepareRequest(nullptr, 5));
    EXPECT_EQ(CS_ComponentServer::getLastError(), 8);
    CS_ComponentServer::setLastError(0);
    EXPECT_FALSE(node->waitForReply(nullptr, 5));
    EXPECT_EQ(CS_ComponentServer::getLastError(), 8);

    EXPECT_TRUE(node->prepareReply(trees.a.channel));
    trees.a.channel->writeInt(9);
    trees.a.channel->flush();
    trees.a.channel->stopWriting();
    // prepareReply writes a full header: one id, 1, and then 0x1002 as 0xA0 0x02. The 0x09 is the
    // int written after it.
    EXPECT_EQ(trees.a.channel->takeSent(), bytes({0x40, 0x01, 0x01, 0xA0, 0x02, 0x09}));
}

// The thread's record as the host receives it.
std::vector<unsigned char> threadRecord()
{
    unsigned char buffer[4096];
    // length goes in as the size of the buffer and comes back as the bytes used. An empty result
    // stands for a missing pool or monitor as well as for a record that toByteArray does not
    // deliver.
    int length = sizeof buffer;
    CS_ThreadMonitorPool* pool = CS_ProgramMonitor::getThreadMonitorPool();
    CS_ThreadMonitor* monitor = pool != nullptr ? pool->getMonitor() : nullptr;
    if (monitor == nullptr || monitor->toByteArray(buffer, &length) != 0)
        return {};
    return std::vector<unsigned char>(buffer, buffer + length);
}

bool recordHoldsText(std::vector<unsigned char> const& record, std::wstring const& text)
{
    // The text's wide characters with their terminator, as the record holds them.
    auto const* first = reinterpret_cast<unsigned char const*>(text.c_str());
    // Including the terminator keeps the text from matching the mere beginning of a longer one.
    // The search goes byte by byte, so the text may start at any offset in the record.
    std::vector<unsigned char> wide(first, first + (text.size() + 1) * sizeof(wchar_t));
    return std::search(record.begin(), record.end(), wide.begin(), wide.end()) != record.end();
}

TEST_F(ComponentTest, LoggedTextWithAWideArgumentArrivesAsText)
{
    CS_RCPtr<CS_Component*> node = make(trees.a.owner(), 1);
    clearLastError();
    // %s takes a wide string here, whereas standard wprintf would read it as a narrow one. %%
    // becomes a single percent sign. A text logged without a message id gets situation 3020.
    node->recordError(L"Disk %s is full (%d%%)", L"C:", 97);
    EXPECT_EQ(lastSituation(), 3020u);
    EXPECT_TRUE(recordHoldsText(threadRecord(), L"Disk C: is full (97%)"));
    node->discardRecordedMessages();
    EXPECT_TRUE(threadRecord().empty());
}

TEST_F(ComponentTest, LoggedMessageIdsBecomeSituations)
{
    CS_RCPtr<CS_Component*> node = make(trees.a.owner(), 1);
    clearLastError();
    node->recordError(11500u, L"%d", 4);
    EXPECT_EQ(lastSituation(), 11500u);
    EXPECT_EQ(lastError(), 11500u);
    clearLastError();
    // A warning sets the situation but leaves the last error at 0; an error sets both to its
    // message id.
    node->recordWarning(11501u, L"%d", 4);
    EXPECT_EQ(lastSituation(), 11501u);
    EXPECT_EQ(lastError(), 0u);
}

}  // namespace
