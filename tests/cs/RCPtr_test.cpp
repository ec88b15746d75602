/*
 * Checks how CS_RCPtr holders and the count inside an RCObject share the ownership of an object. A
 * holder adds one count when it takes an object and gives it up when it is emptied, reassigned or
 * destroyed; the drop that reaches zero calls deleteThis. The tests read the count by calling
 * addRef and then removeRef, which return the count after the call. Probe counts destructions and
 * offers a hook inside the destruction, from which tests try to revive the object or use its
 * holder from another thread.
 */
#include "cs/CS_RCPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <future>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Counts its destructions; optionally runs a hook while it is being destroyed.
class Probe : public corvane::RCObject {
public:
    explicit Probe(int* destroyed) : m_destroyed(destroyed) {}
    ~Probe() override { ++*m_destroyed; }

    std::function<void(Probe*)> onDeleteThis;

    void deleteThis() override
    {
        // The hook runs when the count is spent but the object is still whole. Threads that it
        // starts on the object must be finished before it returns, since the delete follows at
        // once.
        if (onDeleteThis)
            onDeleteThis(this);
        delete this;
    }

private:
    // Belongs to the test and has to outlive the probe, whose destructor writes to it.
    int* m_destroyed;
};

class Derived : public Probe {
public:
    using Probe::Probe;
};

class Throwing : public corvane::RCObject {
public:
    void deleteThis() override { throw std::runtime_error("cannot destroy"); }
};

} // namespace

TEST(RCPtr, CountsHoldersAndDestroysOnceThroughDeleteThis)
{
    int destroyed = 0;
    Probe* probe = new Probe(&destroyed);
    int deleteThisCalls = 0;
    probe->onDeleteThis = [&](Probe*) { ++deleteThisCalls; };
    {
        CS_RCPtr<Probe*> first(probe);
        // The answer 2 shows that a new object starts at 0 and that the holder took the first
        // count.
        EXPECT_EQ(probe->addRef(), 2);
        EXPECT_EQ(probe->removeRef(), 1);
        {
            CS_RCPtr<Probe*> second(first);
            EXPECT_EQ(probe->addRef(), 3);
            EXPECT_EQ(probe->removeRef(), 2);
            EXPECT_TRUE(second == first);
        }
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(deleteThisCalls, 1);
}

TEST(RCPtr, AssigningTheHeldObjectKeepsTheCount)
{
    int destroyed = 0;
    Probe* probe = new Probe(&destroyed);
    CS_RCPtr<Probe*> holder(probe);
    CS_RCPtr<Probe*> copy(holder);
    // Each of these assignments gives the holder the object it already has. The count stays at 2,
    // one for holder and one for copy, so the extra addRef below answers 3.
    holder = probe;
    holder = copy;
    CS_RCPtr<Probe*>& self = holder;
    holder = self;
    EXPECT_EQ(probe->addRef(), 3);
    EXPECT_EQ(probe->removeRef(), 2);
}

TEST(RCPtr, AssigningNullDestroysTheLastReferenceAtOnce)
{
    int destroyed = 0;
    CS_RCPtr<Probe*> holder(new Probe(&destroyed));
    holder = nullptr;
    // Checked while the holder still exists, so the destruction has to come from the assignment
    // and not from the holder's own end.
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(holder.isNull());

    holder = new Probe(&destroyed);
    holder.reset();
    EXPECT_EQ(destroyed, 2);
}

// Holders compare by the address of their object: two empty ones are equal, while two probes built
// alike are not.
TEST(RCPtr, Equality)
{
    int destroyed = 0;
    CS_RCPtr<Probe*> emptyA;
    CS_RCPtr<Probe*> emptyB;
    EXPECT_TRUE(emptyA == emptyB);
    EXPECT_TRUE(emptyA == nullptr);

    CS_RCPtr<Probe*> a(new Probe(&destroyed));
    CS_RCPtr<Probe*> b(new Probe(&destroyed));
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a == emptyA);
    EXPECT_TRUE(a == CS_RCPtr<Probe*>(a));
    EXPECT_TRUE(a == a.get());
}

TEST(RCPtr, DerivedHolderConvertsAndShares)
{
    int destroyed = 0;
    CS_RCPtr<Derived*> derived(new Derived(&destroyed));
    {
        CS_RCPtr<Probe*> base(derived);
        EXPECT_EQ(base.get(), derived.get());
        // From here the base holder's own count is the only one that keeps the object.
        derived.reset();
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(RCPtr, ObjectBeingDestroyedIsNotRevived)
{
    int destroyed = 0;
    Probe* probe = new Probe(&destroyed);
    bool heldDuringDestruction = true;
    probe->onDeleteThis = [&](Probe* dying) {
        // The new holder asks for a count, is refused and stays empty. If it kept the pointer, its
        // own end would drop a count it never got and could destroy the object a second time.
        CS_RCPtr<Probe*> late(dying);
        heldDuringDestruction = !late.isNull();
        EXPECT_LE(dying->addRef(), 0);
        // Asked twice, because a refused call must not leave the count raised so far that the next
        // one succeeds.
        EXPECT_LE(dying->addRef(), 0);
    };
    CS_RCPtr<Probe*> holder(probe);
    holder.reset();
    EXPECT_FALSE(heldDuringDestruction);
    EXPECT_EQ(destroyed, 1);
}

TEST(RCPtr, TheLastReleaseDestroysOutsideTheHoldersLock)
{
    // A destruction that waits for another thread which reads the same holder: under the
    // holder's lock the reader would wait for the destruction and the destruction for it.
    int destroyed = 0;
    Probe* probe = new Probe(&destroyed);
    CS_RCPtr<Probe*> holder(probe);
    std::thread reader;
    bool readDuringDestruction = false;
    probe->onDeleteThis = [&](Probe*) {
        std::promise<void> read;
        std::future<void> done = read.get_future();
        // The promise is fulfilled only after isNull has returned, so a ready future proves that
        // the reader got through the holder's lock while the destruction was still running.
        reader = std::thread([&holder, read = std::move(read)]() mutable {
            (void)holder.isNull();
            read.set_value();
        });
        // The time limit turns a deadlock into a failed check: the hook returns after ten seconds,
        // and the reader can then finish and be joined.
        readDuringDestruction = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    };
    holder.reset();
    reader.join();
    EXPECT_TRUE(readDuringDestruction);
    EXPECT_EQ(destroyed, 1);
}

TEST(RCPtr, RacingAddRefsOnADyingObjectAreAllRefused)
{
    constexpr int kThreads = 4;
    for (int round = 0; round < 200; ++round) {
        int destroyed = 0;
        Probe* probe = new Probe(&destroyed);
        std::atomic<int> revived{0};
        probe->onDeleteThis = [&](Probe* dying) {
            // The barrier releases the four calls together to make them overlap, and the joins
            // keep the dying object in memory until the last one has returned.
            std::barrier start(kThreads);
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i) {
                threads.emplace_back([&] {
                    start.arrive_and_wait();
                    if (dying->addRef() > 0)
                        ++revived;
                });
            }
            for (auto& t : threads)
                t.join();
        };
        // The temporary takes the only count and reset drops it, so the whole hook runs within
        // this statement.
        CS_RCPtr<Probe*>(probe).reset();
        ASSERT_EQ(revived.load(), 0) << "round " << round;
        ASSERT_EQ(destroyed, 1);
    }
}

TEST(RCPtr, RemoveRefReportsAThrowingDestruction)
{
    Throwing* object = new Throwing;
    EXPECT_EQ(object->addRef(), 1);
    // The exception stays inside removeRef, which answers -1 instead. The object has not been
    // destroyed, so the test deletes it itself.
    EXPECT_EQ(object->removeRef(), -1);
    delete object;
}

TEST(RCPtr, HoldersAssignedFromEachOtherConcurrentlyDoNotDeadlock)
{
    int destroyed = 0;
    CS_RCPtr<Probe*> a(new Probe(&destroyed));
    CS_RCPtr<Probe*> b(new Probe(&destroyed));
    // Each thread writes the holder that the other one reads. If an assignment held both locks at
    // once, the two threads would take them in opposite orders and could wait for each other
    // forever.
    auto swapper = [](CS_RCPtr<Probe*>& to, CS_RCPtr<Probe*>& from) {
        for (int i = 0; i < 20000; ++i)
            to = from;
    };
    std::thread one(swapper, std::ref(a), std::ref(b));
    std::thread two(swapper, std::ref(b), std::ref(a));
    one.join();
    two.join();
    // Both holders are to end on one probe. The other probe has then lost its last holder, which
    // makes one destruction here and the second after both resets.
    EXPECT_TRUE(a == b);
    EXPECT_EQ(destroyed, 1);
    a.reset();
    b.reset();
    EXPECT_EQ(destroyed, 2);
}

TEST(RCPtr, HoldersKeepTheirLockInline)
{
    // A holder carries its lock itself rather than a pointer to one on the heap, so the many
    // holders made on the stack cost no allocation, and the lock is a flag, not a mutex.
    static_assert(sizeof(CS_RCPtr<Probe*>) >= sizeof(std::atomic_flag) + sizeof(Probe*));
    // With 8-byte pointers and a 1-byte flag, a holder needs 9 bytes and alignment rounds that up
    // to 16, exactly this bound. A further pointer-sized member or a virtual function would exceed
    // it.
    static_assert(sizeof(CS_RCPtr<Probe*>) <= 2 * sizeof(Probe*));
    SUCCEED();
}

TEST(RCPtr, AMoveHandsTheCountOverAndEmptiesTheSource)
{
    int destroyed = 0;
    Probe* probe = new Probe(&destroyed);
    CS_RCPtr<Probe*> source(probe);
    CS_RCPtr<Probe*> moved(std::move(source));
    EXPECT_TRUE(source.isNull());
    EXPECT_EQ(moved.get(), probe);
    EXPECT_EQ(probe->addRef(), 2) << "one count, the new holder's";
    EXPECT_EQ(probe->removeRef(), 1);

    // Assigned by a move, the destination lets go of its old object and takes the count over.
    CS_RCPtr<Probe*> other(new Probe(&destroyed));
    other = std::move(moved);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(moved.isNull());
    EXPECT_EQ(other.get(), probe);
    CS_RCPtr<Probe*>& self = other;
    // Moving a holder onto itself must not empty it. This is the probe's only count, so letting go
    // of the old object first would destroy it.
    other = std::move(self);
    EXPECT_EQ(other.get(), probe);
    EXPECT_EQ(probe->addRef(), 2);
    EXPECT_EQ(probe->removeRef(), 1);
    other.reset();
    EXPECT_EQ(destroyed, 2);
}

// Moved into a holder of its base, or returned by value as one, a derived holder is moved, not
// copied: the object keeps the one count, now the new holder's.
TEST(RCPtr, ADerivedHolderMovedIntoABaseHolderHandsItsCountOver)
{
    std::function<CS_RCPtr<Probe*>(Derived*)> const makers[] = {
        [](Derived* object) {
            CS_RCPtr<Derived*> local(object);
            CS_RCPtr<Probe*> base(std::move(local));
            // This check tells a move from a copy: after a copy, the end of local would also bring
            // the object back to one count.
            EXPECT_TRUE(local.isNull());
            return base;
        },
        [](Derived* object) -> CS_RCPtr<Probe*> {
            CS_RCPtr<Derived*> local(object);
            // A returned local is treated as an rvalue even though the return type is a different
            // holder type.
            return local;
        },
    };
    for (auto const& make : makers) {
        int destroyed = 0;
        Derived* object = new Derived(&destroyed);
        CS_RCPtr<Probe*> base = make(object);
        EXPECT_EQ(base.get(), object);
        EXPECT_EQ(object->addRef(), 2) << "one count, the base holder's";
        EXPECT_EQ(object->removeRef(), 1);
        base.reset();
        EXPECT_EQ(destroyed, 1);
    }
}

// A holder emptied by a move while another thread copies from it: each copy either counted the
// object before the move or finds the holder empty, and the last holder destroys it exactly once.
TEST(RCPtr, AHolderMovedFromWhileAnotherThreadCopiesItKeepsTheCountExact)
{
    int destroyed = 0;
    for (int round = 0; round < 2000; ++round) {
        CS_RCPtr<Probe*> shared(new Probe(&destroyed));
        std::atomic<bool> go{false};
        CS_RCPtr<Probe*> copied;
        std::thread copier([&] {
            while (!go.load()) {
            }
            copied = shared;
        });
        go = true;
        CS_RCPtr<Probe*> taken(std::move(shared));
        copier.join();
        EXPECT_TRUE(shared.isNull());
        // If the copy came first, both holders share the probe at count 2. If the move came first,
        // copied is empty and taken has the only count.
        EXPECT_TRUE(copied.isNull() || copied == taken);
        taken.reset();
        copied.reset();
        // The counter runs on across rounds, so it must be 1 after round 0 and 2 after round 1. A
        // count lost or left over in the race would give another number.
        ASSERT_EQ(destroyed, round + 1);
    }
}
