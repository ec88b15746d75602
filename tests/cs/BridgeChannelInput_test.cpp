// A bridge channel's input: the ring, and behind it the overflow that takes what a delivery for a
// reply wait finds no room for in the ring.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Streams/CircularByteArrayInputStream.h"
#include "Streams/CircularByteArrayOutputStream.h"
#include "Streams/IOException.h"
#include "Streams/tagBUFFERINFO.h"
#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/bridge/CS_BridgeChannelInput.h"
#include "jutl/Mutex.h"
#include "jutl/Signal.h"
#include "tests/cs/support/BridgeFixtures.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr int RingSize = CS_BridgeChannel::RingSize;
constexpr int Delivery = CS_BridgeChannel::DeliveryPiece;
constexpr unsigned int Bound = 10000;

Bytes pattern(size_t n, int seed)
{
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + (i >> 9) + static_cast<size_t>(seed));
    return bytes;
}

// A channel's ring and its input, delivered into as the channel's enqueue does: each delivery into
// the overflow when it takes it, else into the ring.
class Ring {
public:
    explicit Ring(unsigned int writerWaitMs = Bound) : m_writer(writerWaitMs), input(m_reader, m_info, writerWaitMs)
    {
        m_reader.init(&m_mutex, &m_space, &m_data, &m_info);
        m_writer.init(&m_mutex, &m_space, &m_data, &m_info);
    }

    void deliver(Bytes const& bytes, bool replyWaits)
    {
        for (size_t at = 0; at < bytes.size(); at += Delivery) {
            int const n = static_cast<int>(std::min<size_t>(Delivery, bytes.size() - at));
            if (!input.overflow(bytes.data() + at, n, replyWaits))
                m_writer.write(bytes.data(), static_cast<int>(at), n);
        }
    }

    // Reads n bytes in reads of varying sizes, as a channel's reader asks for them.
    Bytes take(size_t n)
    {
        Bytes got(n);
        for (size_t at = 0, step = 1; at < n; step = step * 3 % 9001 + 1) {
            int const want = static_cast<int>(std::min(n - at, step));
            int const count = want == 1 ? (got[at] = input.read(), 1) : input.read(got.data(), static_cast<int>(at), want);
            at += static_cast<size_t>(std::max(count, 0));
        }
        return got;
    }

private:
    Mutex m_mutex;
    Signal m_space;
    Signal m_data;
    std::unique_ptr<unsigned char[]> m_storage = std::make_unique<unsigned char[]>(RingSize);
    tagBUFFERINFO m_info{0, 0, RingSize, 0, m_storage.get(), 0};
    CircularByteArrayInputStream m_reader;
    CircularByteArrayOutputStream m_writer;

public:
    CS_BridgeChannelInput input;
};

std::string failureOf(std::function<void()> const& run)
{
    try {
        run();
    } catch (IOException& e) {
        return e.getMessage();
    }
    return "";
}

}  // namespace

// Without a reply wait, and with room in the ring, every delivery goes into the ring.
TEST(BridgeChannelInput, DeliveriesGoIntoTheRingUnlessAReplyWaitFindsItFull)
{
    Ring ring;
    Bytes const delivery = pattern(Delivery, 1);
    EXPECT_FALSE(ring.input.overflow(delivery.data(), Delivery, false)) << "no reply wait";
    EXPECT_FALSE(ring.input.overflow(delivery.data(), Delivery, true)) << "the ring has room";
    ring.deliver(delivery, false);
    EXPECT_FALSE(ring.input.overflow(delivery.data(), Delivery, false)) << "a full ring without a reply wait";
    EXPECT_TRUE(ring.input.overflow(delivery.data(), Delivery, true)) << "a full ring during a reply wait";
    EXPECT_EQ(ring.input.overflowBytes(), Delivery);
}

// A reply of several rings' worth: the deliveries that find no room go behind the ring, and so does
// every delivery after them, even one that the ring would have room for, until the reader has
// taken the overflow; the reader gets every byte in delivery order, then the ring serves alone.
TEST(BridgeChannelInput, BytesBehindTheRingAreReadAfterItInDeliveryOrder)
{
    Ring ring;
    Bytes const reply = pattern(5 * RingSize + 123, 2);
    ring.deliver(reply, true);
    EXPECT_GT(ring.input.overflowBytes(), 3 * RingSize);
    EXPECT_EQ(ring.input.available(), static_cast<int>(reply.size()));
    Bytes const small = pattern(10, 3);
    EXPECT_TRUE(ring.input.overflow(small.data(), 10, false)) << "behind what the overflow holds";
    EXPECT_EQ(ring.take(reply.size()), reply);
    EXPECT_EQ(ring.take(10), small);
    EXPECT_EQ(ring.input.overflowBytes(), 0);
    EXPECT_FALSE(ring.input.overflow(small.data(), 10, true)) << "the empty ring has room";
    ring.deliver(small, true);
    EXPECT_EQ(ring.take(10), small);
}

// Reads of no bytes, skips and the count of bytes readable see the overflow too.
TEST(BridgeChannelInput, SkipsAndCountsReachBehindTheRing)
{
    Ring ring;
    Bytes const bytes = pattern(2 * RingSize, 4);
    ring.deliver(bytes, true);
    int const inRing = Delivery;  // the second delivery finds one byte too few
    ASSERT_EQ(ring.input.overflowBytes(), static_cast<int>(bytes.size()) - inRing);
    EXPECT_EQ(ring.input.available(), static_cast<int>(bytes.size()));
    EXPECT_EQ(ring.input.skip(inRing + 5), inRing) << "a skip stops at the ring's end";
    unsigned char none = 0;
    EXPECT_EQ(ring.input.read(&none, 0, 0), 0) << "data behind the ring: no wait";
    EXPECT_EQ(ring.input.skip(5), 5);
    EXPECT_EQ(ring.take(bytes.size() - static_cast<size_t>(inRing) - 5),
              Bytes(bytes.begin() + inRing + 5, bytes.end()));
    EXPECT_EQ(ring.input.available(), 0);
}

// A full overflow holds the delivery until the reader takes bytes, as a full ring does; closing
// the input wakes it, and a reader that takes nothing ends it after the writer's wait.
TEST(BridgeChannelInput, AFullOverflowHoldsTheDeliveryUntilTheReaderTakesOrTheInputCloses)
{
    Bytes const big = pattern(Delivery + CS_BridgeChannelInput::OverflowLimit, 5);
    Bytes const more = pattern(Delivery, 6);
    {
        Ring ring;
        ring.deliver(big, true);
        ASSERT_EQ(ring.input.overflowBytes(), CS_BridgeChannelInput::OverflowLimit);
        std::thread delivery([&] { ring.deliver(more, true); });
        EXPECT_TRUE(eventually([&] { return ring.input.isWaitingForRoom(); }));
        EXPECT_EQ(ring.take(big.size()), big);
        delivery.join();
        EXPECT_FALSE(ring.input.isWaitingForRoom());
        EXPECT_EQ(ring.take(more.size()), more);
    }
    {
        Ring ring;
        ring.deliver(big, true);
        std::string failure;
        std::thread delivery([&] { failure = failureOf([&] { ring.deliver(more, true); }); });
        EXPECT_TRUE(eventually([&] { return ring.input.isWaitingForRoom(); }));
        ring.input.close();
        delivery.join();
        EXPECT_EQ(failure, "The stream has been closed.");
    }
    {
        Ring ring(50);
        ring.deliver(big, true);
        EXPECT_EQ(failureOf([&] { ring.deliver(more, true); }), "Output buffer full timeout.");
        EXPECT_EQ(ring.take(big.size()), big) << "nothing of the refused delivery";
        EXPECT_EQ(ring.input.available(), 0);
    }
}

// The delivering thread and the reader at once, each delivery going wherever it finds room, with
// reply waits starting and ending meanwhile: the reader gets every byte in order and never
// sleeps in an empty ring while bytes wait behind it (it would time out).
TEST(BridgeChannelInput, ADeliveryAndAReaderAtOnceKeepEveryByteInOrder)
{
    Ring ring;
    Bytes const bytes = pattern(3 * 1000 * 1000 + 7, 7);
    std::string failure;
    std::thread delivery([&] { failure = failureOf([&] {
        for (size_t at = 0, round = 0; at < bytes.size(); ++round) {
            size_t const n = std::min(bytes.size() - at, 5000 + round * 7919 % 90000);
            ring.deliver(Bytes(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n)), round % 3 != 0);
            at += n;
        }
    }); });
    Bytes got;
    std::string const readFailure = failureOf([&] { got = ring.take(bytes.size()); });
    delivery.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(readFailure, "");
    EXPECT_TRUE(got == bytes);
}
