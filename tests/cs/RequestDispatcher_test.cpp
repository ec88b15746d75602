#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cs/component/CS_Exception.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/MultiChannelRequestDispatcher.h"
#include "cs/component/MultiChannelRequestDispatcherFactory.h"
#include "jutl/Signal.h"
#include "jutl/WaitResult.h"
#include "tests/cs/support/RecordingLogger.h"
#include "tests/support/Failures.h"
#include "tests/support/TwoTrees.h"

namespace {

constexpr unsigned int Bound = 10000;  // generous bound for every wait on the dispatcher thread

enum : int {
    Note = 0x30,          // noted
    FrameworkFails = 0x31,  // noted, then a CS_Exception
    OtherFails = 0x32,      // noted, then anything else
    Blocks = 0x33,          // noted, then waits for the gate
};

// What the handlers saw, in order: (channel id, request id); the test thread waits for it.
class Journal {
public:
    void add(int channel, int request)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.emplace_back(channel, request);
        m_changed.notify_all();
    }
    // The entries once there are at least count of them; fails the test after the bound.
    std::vector<std::pair<int, int>> waitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        EXPECT_TRUE(m_changed.wait_for(lock, std::chrono::milliseconds(Bound), [&] { return m_entries.size() >= count; }));
        return m_entries;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<int, int>> m_entries;
};

// Handles its requests itself, as components with requests of their own do.
class Worker : public CS_Component {
public:
    void processRequest(CS_InRequest& request) override
    {
        int requestId = request.getRequestId();
        if (requestId < Note || requestId > Blocks)
            return CS_Component::processRequest(request);
        journal->add(request.channel()->getId(), requestId);
        request.release();
        switch (requestId) {
        case FrameworkFails:
            throw CS_Exception(3011, nullptr);
        case OtherFails:
            throw std::runtime_error("handler failed");
        case Blocks:
            entered.set();
            gate.wait(Bound);
            return;
        default:
            return;
        }
    }

    Journal* journal = nullptr;
    Signal entered;
    Signal gate;
};

// A channel with an id of its own that notes replies and, when asked, its destruction.
class TestChannel : public MemoryChannel {
public:
    explicit TestChannel(int id, Signal* destroyed = nullptr) : m_destroyed(destroyed) { m_channelId = id; }
    ~TestChannel() override
    {
        if (m_destroyed != nullptr)
            m_destroyed->set();
    }
    void postReply(CS_InRequest& reply) override
    {
        ++replies;
        reply.release();
    }
    int replies = 0;

private:
    Signal* m_destroyed;
};

// Tells when its thread has ended its loop.
class ObservedDispatcher : public corvane::MultiChannelRequestDispatcher {
public:
    Signal stopped;

protected:
    void onStopped() override { stopped.set(); }
};

// The component that owns a closed channel and destroys it.
class ChannelOwner : public CS_Component {
public:
    bool destroyChannel(int channelId) override
    {
        destroyedId = channelId;
        destroyed.set();
        return true;
    }
    int destroyedId = 0;
    Signal destroyed;
};

std::vector<unsigned char> requests(std::initializer_list<int> ids)
{
    std::vector<unsigned char> wire;
    for (int id : ids) {
        std::vector<unsigned char> one = bytes({0x40, 0x01, 0x05, id});
        wire.insert(wire.end(), one.begin(), one.end());
    }
    return wire;
}

int countOf(corvane::RCObject& object)
{
    int count = object.addRef() - 1;
    object.removeRef();
    return count;
}

class DispatcherTest : public ::testing::Test {
protected:
    DispatcherTest()
    {
        worker = attachComponent<Worker>(trees.a.owner(), 5, L"Test::Worker");
        worker->journal = &journal;
        dispatcher = new ObservedDispatcher();
        dispatcher->initialize(nullptr);
    }
    // The thread has ended before the trees go, so that it drops nothing of theirs later.
    ~DispatcherTest() override
    {
        worker->gate.set();
        if (!dispatcher)
            return;
        dispatcher->stop(0);
        EXPECT_EQ(dispatcher->stopped.wait(Bound), WAIT_OBJECT_0);
    }

    // A channel below tree a's root holding the given requests.
    CS_RCPtr<TestChannel*> channel(int id, std::vector<unsigned char> const& wire, Signal* destroyed = nullptr)
    {
        CS_RCPtr<TestChannel*> made(new TestChannel(id, destroyed));
        made->initialize(trees.a.owner());
        made->deliver(wire);
        return made;
    }

    // Occupies the dispatcher thread until the gate opens.
    void block()
    {
        CS_RCPtr<TestChannel*> busy = channel(9, requests({Blocks}));
        dispatcher->dataAvailable(busy, 0);
        ASSERT_EQ(worker->entered.wait(Bound), WAIT_OBJECT_0);
    }

    TwoTrees trees;
    Journal journal;
    CS_RCPtr<Worker*> worker;
    CS_RCPtr<ObservedDispatcher*> dispatcher;
};

TEST_F(DispatcherTest, ServesSeveralChannelsOneAfterTheOther)
{
    CS_RCPtr<TestChannel*> first = channel(1, requests({Note, Note}));
    CS_RCPtr<TestChannel*> second = channel(2, requests({Note}));
    dispatcher->dataAvailable(first, 0);
    dispatcher->dataAvailable(second, 0);
    EXPECT_EQ(journal.waitFor(3), (std::vector<std::pair<int, int>>{{1, Note}, {1, Note}, {2, Note}}));
}

// A framework failure is answered and the channel served on; anything else gives the channel
// up (logged) until it is queued again.
TEST_F(DispatcherTest, HandlerFailures)
{
    CS_RCPtr<RecordingLogger*> logger(new RecordingLogger);
    corvane::Logger::setLogger(logger);
    CS_RCPtr<TestChannel*> first = channel(1, requests({FrameworkFails, Note}));
    CS_RCPtr<TestChannel*> second = channel(2, requests({OtherFails, Note}));
    CS_RCPtr<TestChannel*> third = channel(3, requests({Note}));
    for (TestChannel* queued : {first.get(), second.get(), third.get()})
        dispatcher->dataAvailable(queued, 0);
    EXPECT_EQ(journal.waitFor(4),
              (std::vector<std::pair<int, int>>{{1, FrameworkFails}, {1, Note}, {2, OtherFails}, {3, Note}}));
    std::vector<std::wstring> errors;
    for (RecordingLogger::Message const& message : logger->written) {
        if (message.type == corvane::Logger::Error && message.id == 0)
            errors.push_back(message.text);
    }
    EXPECT_EQ(errors, std::vector<std::wstring>{L"Caught an exception while processing requests in MultiChannelRequestDispatcher."});

    dispatcher->dataAvailable(second, 0);
    EXPECT_EQ(journal.waitFor(5).back(), std::make_pair(2, static_cast<int>(Note)));
}

TEST_F(DispatcherTest, SecondNoticeForAServedChannelOnlyLetsItGo)
{
    block();
    CS_RCPtr<TestChannel*> twice = channel(1, requests({Note, Note}));
    int const held = countOf(*twice);
    dispatcher->dataAvailable(twice, 0);
    dispatcher->dataAvailable(twice, 0);
    EXPECT_EQ(countOf(*twice), held + 2);
    worker->gate.set();
    CS_RCPtr<TestChannel*> after = channel(2, requests({Note}));
    dispatcher->dataAvailable(after, 0);
    EXPECT_EQ(journal.waitFor(4), (std::vector<std::pair<int, int>>{{9, Blocks}, {1, Note}, {1, Note}, {2, Note}}));
    EXPECT_EQ(countOf(*twice), held);
}

TEST_F(DispatcherTest, RepliesGoToTheWaitingRequester)
{
    CS_RCPtr<TestChannel*> served = channel(1, bytes({0x40, 0x01, 0x05, 0xA0, 0x02}));
    served->deliver(requests({Note}));
    dispatcher->dataAvailable(served, 0);
    EXPECT_EQ(journal.waitFor(1), (std::vector<std::pair<int, int>>{{1, Note}}));
    EXPECT_EQ(served->replies, 1);
}

TEST_F(DispatcherTest, ClosedChannelsAreDestroyedByTheirOwner)
{
    CS_RCPtr<ChannelOwner*> owner(new ChannelOwner());
    CS_RCPtr<TestChannel*> closed(new TestChannel(7));
    closed->initialize(CS_RCPtr<CS_Component*>(owner));
    EXPECT_TRUE(dispatcher->channelClosed(closed));
    ASSERT_EQ(owner->destroyed.wait(Bound), WAIT_OBJECT_0);
    EXPECT_EQ(owner->destroyedId, 7);

    // Without owner the references are dropped and nothing is destroyed.
    Signal gone;
    CS_RCPtr<TestChannel*> orphan(new TestChannel(8, &gone));
    orphan->initialize(CS_RCPtr<CS_Component*>());
    EXPECT_TRUE(dispatcher->channelClosed(orphan));
    orphan.reset();
    EXPECT_EQ(gone.wait(Bound), WAIT_OBJECT_0);
    EXPECT_FALSE(dispatcher->channelClosed(nullptr));
}

// Stopping puts its marker before the queued channels, which stay unserved; the dispatcher
// lets go of them when it is destroyed.
TEST_F(DispatcherTest, StopLeavesQueuedChannelsUnservedAndReleasesThem)
{
    block();
    Signal firstGone;
    Signal secondGone;
    CS_RCPtr<TestChannel*> first = channel(1, requests({Note}), &firstGone);
    CS_RCPtr<TestChannel*> second = channel(2, requests({Note}), &secondGone);
    dispatcher->dataAvailable(first, 0);
    dispatcher->dataAvailable(second, 0);
    dispatcher->stop(0);
    worker->gate.set();
    ASSERT_EQ(dispatcher->stopped.wait(Bound), WAIT_OBJECT_0);
    EXPECT_EQ(journal.waitFor(1), (std::vector<std::pair<int, int>>{{9, Blocks}}));

    first.reset();
    second.reset();
    EXPECT_EQ(firstGone.wait(0), WAIT_TIMEOUT) << "still queued";
    CS_RCPtr<ObservedDispatcher*> last = dispatcher;
    dispatcher.reset();
    last.reset();
    EXPECT_EQ(firstGone.wait(Bound), WAIT_OBJECT_0);
    EXPECT_EQ(secondGone.wait(Bound), WAIT_OBJECT_0);
}

// The factory's dispatcher is the class served above; here only what the factory adds.
TEST(DispatcherFactory, EveryChannelSharesOneDispatcherUntilTheFactoryGoes)
{
    TwoTrees trees;
    CS_RCPtr<TestChannel*> first(new TestChannel(1));
    first->initialize(trees.a.owner());
    CS_RCPtr<TestChannel*> second(new TestChannel(2));
    second->initialize(trees.a.owner());
    CS_RCPtr<corvane::MultiChannelRequestDispatcher*> dispatcher;
    {
        corvane::MultiChannelRequestDispatcherFactory factory;
        CS_ChannelListener* listener = factory.createListener(first);
        ASSERT_NE(listener, nullptr);
        EXPECT_EQ(factory.createListener(second), listener);
        EXPECT_TRUE(factory.releaseListener(listener));
        dispatcher = dynamic_cast<corvane::MultiChannelRequestDispatcher*>(listener);
        ASSERT_TRUE(dispatcher);
        EXPECT_FALSE(dispatcher->isStopSignalSet());
    }
    EXPECT_TRUE(dispatcher->isStopSignalSet());
}

}  // namespace
