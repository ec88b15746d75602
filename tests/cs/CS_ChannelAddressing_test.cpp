/*
 * Checks how a channel names the component a message is for, both in the bytes written and in what
 * the reading side resolves. A full header is the marker 0x40, a count of ids, the ids from below
 * the channel's owner downwards, and the request id. A short header is a request id alone and goes
 * to the last component addressed. The tests write on tree A's channel and read on tree B's, often
 * from bytes delivered by hand.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Component.h"
#include "tests/support/Failures.h"
#include "tests/support/TwoTrees.h"

namespace {

// A chain of components below owner, with ids 1, 2, ... from the top down; returns them.
std::vector<CS_RCPtr<CS_Component*>> chainBelow(CS_RCPtr<CS_Component*> owner, int depth)
{
    std::vector<CS_RCPtr<CS_Component*>> chain;
    // Each link becomes the owner of the next, so chain[i] lies i + 1 levels down and its path is
    // the ids 1 to i + 1; chain[9] needs ten ids.
    for (int i = 1; i <= depth; ++i) {
        owner = attachComponent<CS_Component>(owner, static_cast<unsigned int>(i), L"Test::Link");
        chain.push_back(owner);
    }
    return chain;
}

class AddressingTest : public ::testing::TestWithParam<int> {
protected:
    AddressingTest() : trees(CS_Version(4, 0, 3, 0), GetParam()) {}

    std::vector<unsigned char> sent()
    {
        trees.a.channel->flush();
        return trees.a.channel->takeSent();
    }

    TwoTrees trees;
};

INSTANTIATE_TEST_SUITE_P(Chunks, AddressingTest, ::testing::Values(1, 2, 4096));

TEST_P(AddressingTest, FullHeaderOfTheOwnersChildThenShortHeaders)
{
    auto twins = trees.addTwins<CS_Component>(5);
    trees.a.channel->writeComponent(CS_RCPtr<CS_Component*>(twins.first), 0x1002);
    // The path has one id, 5. The request id 0x1002 takes two bytes, 0x80 | 0x20 and 0x02, since
    // 0x20 * 128 + 2 = 0x1002.
    EXPECT_EQ(sent(), bytes({0x40, 0x01, 0x05, 0xA0, 0x02}));

    trees.b.channel->deliver(bytes({0x07}));
    int id = 0;
    EXPECT_EQ(trees.b.channel->readComponent(&id), CS_RCPtr<CS_Component*>(twins.second));
    EXPECT_EQ(id, 0x1002);
    // A first int other than the marker is the id of a request to the last component.
    EXPECT_EQ(trees.b.channel->readComponent(&id), CS_RCPtr<CS_Component*>(twins.second));
    EXPECT_EQ(id, 7);
}

// A component that counts its destructions.
class Counted : public CS_Component {
public:
    ~Counted() override { ++destroyed; }
    static int destroyed;
};

int Counted::destroyed = 0;

// The channel knows the last component without holding it: one that its owner let go of while
// the channel stays open is destroyed, and a short header does not reach another component made
// under the same path afterwards.
TEST_P(AddressingTest, TheLastComponentIsNeitherHeldNorMistakenForOneMadeInItsPlace)
{
    auto twins = trees.addTwins<Counted>(5);
    trees.b.channel->deliver(bytes({0x40, 0x01, 0x05, 0x07, 0x08}));
    int id = 0;
    EXPECT_EQ(trees.b.channel->readComponent(&id), CS_RCPtr<CS_Component*>(twins.second));
    EXPECT_EQ(id, 7);
    int const before = Counted::destroyed;
    // release takes the twin out of its tree and reset drops the test's own pointer; a channel
    // that still held it would keep the count from rising.
    twins.second->release();
    twins.second.reset();
    EXPECT_EQ(Counted::destroyed - before, 1);

    auto successor = attachComponent<CS_Component>(trees.b.owner(), 5, L"Test::Twin");
    clearLastError();
    // The 0x08 left from the delivery is a short header. The path {5} leads to the successor by
    // now, so the read has to fail with 11112 rather than look the path up again.
    EXPECT_FALSE(trees.b.channel->readComponent(&id));
    EXPECT_EQ(lastError(), 11112u);
}

TEST_P(AddressingTest, ShortHeaderBeforeAnyFullHeaderResolvesToNothing)
{
    trees.b.channel->deliver(bytes({0x07}));
    clearLastError();
    int id = 0;
    EXPECT_FALSE(trees.b.channel->readComponent(&id));
    EXPECT_EQ(lastError(), 11112u);
}

TEST_P(AddressingTest, ArgumentCountsZeroNegativeTenAndEleven)
{
    MemoryChannel& reader = *trees.b.channel;
    // 0x7F is the one-byte form of -1 and acts like 0: no ids follow, and the address is the owner
    // itself. Ten ids are the most an address takes; eleven fail with 11121 on reading and with
    // 3014 on writing.
    struct Case {
        std::vector<unsigned char> wire;
        bool resolvesToOwner;
        int failure;
    } const cases[] = {
        {bytes({0x00}), true, 0},
        {bytes({0x7F}), true, 0},
        {bytes({0x0B, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), false, 11121},
    };
    for (auto const& c : cases) {
        reader.deliver(c.wire);
        CS_ComponentAddress address;
        address.count = 3;
        if (c.failure != 0) {
            EXPECT_EQ(failureCode([&] { reader.readComponentArgument(&address); }), c.failure);
        } else {
            EXPECT_EQ(reader.readComponentArgument(&address), trees.b.owner());
            EXPECT_EQ(address.count, 0);
        }
        // A refused count can leave its ids unread, and they would be taken for the next count.
        while (reader.available() > 0)
            reader.read();
    }

    auto ours = chainBelow(trees.a.owner(), 11);
    auto theirs = chainBelow(trees.b.owner(), 10);
    trees.a.channel->writeComponentArgument(ours[9]);
    EXPECT_EQ(sent(), bytes({0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    trees.b.channel->deliver(bytes({0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    CS_ComponentAddress address;
    EXPECT_EQ(reader.readComponentArgument(&address), theirs[9]);
    EXPECT_EQ(address.count, 10);
    EXPECT_EQ(address.ids[9], 10u);
    EXPECT_EQ(reader.findComponent(address), theirs[9]);

    EXPECT_EQ(failureCode([&] { trees.a.channel->writeComponentArgument(ours[10]); }), 3014);
}

TEST_P(AddressingTest, ComponentsOutsideTheTreeAndUnknownIds)
{
    auto twins = trees.addTwins<CS_Component>(5);
    // The second twin belongs to B's tree, so it has no path from the owner of A's channel,
    // although A has its own component with id 5.
    EXPECT_EQ(failureCode([&] { trees.a.channel->writeComponent(CS_RCPtr<CS_Component*>(twins.second), 9); }),
              11068);
    EXPECT_EQ(failureCode([&] { trees.a.channel->writeComponent(CS_RCPtr<CS_Component*>(), 9); }), 3015);

    trees.b.channel->deliver(bytes({0x40, 0x01, 0x06, 0x09}));
    clearLastError();
    EXPECT_FALSE(trees.b.channel->readComponent(nullptr));
    EXPECT_EQ(lastError(), 11068u);

    // A released component's path no longer resolves.
    CS_ComponentAddress address;
    address.count = 1;
    address.ids[0] = 5;
    EXPECT_TRUE(trees.b.channel->findComponent(address));
    twins.second->release();
    EXPECT_FALSE(trees.b.channel->findComponent(address));
}

TEST(ChannelOwner, ChannelWithoutOwnerWritesNoHeader)
{
    TwoTrees trees;
    auto twins = trees.addTwins<CS_Component>(5);
    CS_RCPtr<MemoryChannel*> loose(new MemoryChannel());
    // Without an owner a path has nowhere to start. The failure comes before the marker is
    // written, so the byte count stays 0.
    EXPECT_EQ(failureCode([&] { loose->writeComponent(CS_RCPtr<CS_Component*>(twins.first), 1); }), 3014);
    EXPECT_EQ(loose->getBytesWritten(), 0u);
}

}  // namespace

TEST(ChannelTeardown, ReleaseOnAnotherThreadWhileTheReaderResolvesShortHeaders)
{
    // A bridge channel is closed on the thread that destroys it while its reading thread
    // resolves short headers against the last address (ThreadSanitizer sees a shared write).
    TwoTrees trees;
    auto twins = trees.addTwins<CS_Component>(5);
    std::vector<unsigned char> input = bytes({0x40, 0x01, 0x05, 0xA0, 0x02});
    input.insert(input.end(), 20000, 0x07);
    trees.b.channel->deliver(input);
    std::promise<void> firstResolved;
    int resolved = 0;
    std::thread reader([&] {
        // The loop ends at the first read that returns no component, whether through the release
        // or at the end of the input. A promise can be set just once, hence the check for the
        // first pass.
        for (int id = 0; trees.b.channel->readComponent(&id); ++resolved)
            if (resolved == 0)
                firstResolved.set_value();
    });
    EXPECT_EQ(firstResolved.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(trees.b.channel->release());
    reader.join();
    EXPECT_GE(resolved, 1);
}
